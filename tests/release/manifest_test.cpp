/*
 * Checks parse_manifest, which turns manifest text into a Manifest or a ReleaseError whose kind,
 * display text and debug text are all asserted. The cases show two passes: the first reads only
 * format from the whole text and stops with UnknownFormat for any value but 1, and the second
 * reads every field of the version-1 record. Each artefact's digest and then its url are checked
 * next, failing with BadArtifact. Doc builds a valid manifest from raw JSON members so each case
 * changes one member, and artifact builds one artefact object.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "release/channel.h"
#include "release/manifest.h"

namespace velmora::release {
namespace {

// Sixty-four lowercase hex digits, the form the artefact check requires; used as the default
// digest of every artefact built here.
constexpr const char* kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The arguments are spliced as raw JSON: platform, url and sha256 get quotes from the helper but
// size does not, so a size like -1 or 1.5 can be passed as text.
std::string artifact(std::string_view platform, std::string_view url = "kx-desktop.exe",
                     std::string_view size = "3", std::string_view sha256 = kDigest) {
    return "{\"platform\": \"" + std::string(platform) + "\", \"url\": \"" + std::string(url) + "\", \"size\": " +
           std::string(size) + ", \"sha256\": \"" + std::string(sha256) + "\"}";
}

// A manifest as ordered raw JSON members, easy to change one at a time.
struct Doc {
    // Values are raw JSON, so string values carry their own quotes; the default lists each
    // required member once and parses.
    std::vector<std::pair<std::string, std::string>> members = {
        {"format", "1"},
        {"channel", "\"stable\""},
        {"version", "\"1.4.2\""},
        {"published_at", "\"2026-12-01T09:30:00+03:00\""},
        {"expires_at", "\"2027-01-01T00:00:00Z\""},
        {"min_supported", "\"1.2.0\""},
        {"notes", "\"Заметки\""},
        {"artifacts", "[" + artifact("windows-x86_64") + "]"},
    };

    // Replaces the value of the first member with this key, or appends the member if the key is
    // absent; add appends even when the key exists, to make duplicates.
    Doc& set(const std::string& key, std::string value) {
        for (auto& m : members)
            if (m.first == key) {
                m.second = std::move(value);
                return *this;
            }
        members.emplace_back(key, std::move(value));
        return *this;
    }
    // Removes every member with this key.
    Doc& remove(const std::string& key) {
        std::erase_if(members, [&](const auto& m) { return m.first == key; });
        return *this;
    }
    Doc& add(const std::string& key, std::string value) {
        members.emplace_back(key, std::move(value));
        return *this;
    }
    // Members are joined in order as "key": value with a comma and space between them; keys are
    // not escaped.
    std::string text() const {
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i)
            out += (i ? ", \"" : "\"") + members[i].first + "\": " + members[i].second;
        return out + "}";
    }
};

std::string error_of(std::string_view text) {
    auto r = parse_manifest(text);
    // debug gives the kind with its text in parentheses, such as Parse(...) or UnknownFormat(2).
    return r.has_value() ? "(parsed)" : r.error().debug();
}

TEST(Manifest, ParsesTheSignedFixture) {
    // VELMORA_SOURCE_DIR must expand to a string literal naming the source root, since it is
    // joined to the literal path.
    std::ifstream in(VELMORA_SOURCE_DIR "/tests/release/fixtures/manifest.v1.json", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto r = parse_manifest(buffer.str());
    ASSERT_TRUE(r.has_value()) << r.error().debug();
    const Manifest& m = r.value();
    EXPECT_EQ(m.format, 1u);
    EXPECT_EQ(m.channel, Channel::Test);
    EXPECT_EQ(to_string(m.version), "1.4.2-rc.1+build.7");
    EXPECT_EQ(format_rfc3339(m.published_at), "2026-12-01T09:30:00+03:00");
    // Fractional seconds in the input are kept and formatted back, here as .25.
    EXPECT_EQ(format_rfc3339(m.expires_at), "2027-01-01T00:00:00.25Z");
    EXPECT_EQ(to_string(m.min_supported), "1.2.0");
    EXPECT_EQ(m.notes, "Исправлено подключение к голосовым комнатам.\nУскорен запуск.");
    ASSERT_EQ(m.artifacts.size(), 2u);
    EXPECT_EQ(m.artifacts[1], (Artifact{"windows-x86_64", "1.4.2/kx-desktop.exe", 3, kDigest}));
    // The pointer returned points into the artefact vector, so it compares equal to the address of
    // the second element.
    EXPECT_EQ(m.artifact_for_platform("windows-x86_64"), &m.artifacts[1]);
}

// Because the first pass reads the whole text as a record holding only format, a format other than
// 1 wins over wrong channel or artifacts values, but the text must still be well-formed JSON.
TEST(Manifest, FormatIsReadFirstAndAloneFromTheWholeText) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        // Another format wins over everything else being wrong.
        {R"({"format": 2, "channel": 5, "artifacts": "x"})", "UnknownFormat(2)"},
        {R"({"format": 4294967295})", "UnknownFormat(4294967295)"},
        {R"({"format": 0, "format2": 1})", "UnknownFormat(0)"},
        {R"({"format": "1"})", "Parse(invalid type: string \"1\", expected u32 at line 1 column 14)"},
        {R"({"format": 1.0})", "Parse(invalid type: floating point `1.0`, expected u32 at line 1 column 14)"},
        {R"({"format": -1})", "Parse(invalid value: integer `-1`, expected u32 at line 1 column 13)"},
        {R"({"format": -0})", "Parse(invalid value: integer `-0`, expected u32 at line 1 column 13)"},
        {R"({"format": 4294967296})", "Parse(invalid value: integer `4294967296`, expected u32 at line 1 column 21)"},
        {R"({"channel": "test"})", "Parse(missing field `format` at line 1 column 19)"},
        {R"({"format": 2, "format": 2})", "Parse(duplicate field `format` at line 1 column 22)"},
        // A malformed value under an unknown key fails the first pass.
        {R"({"format": 2, "x": [1,,2]})", "Parse(expected value at line 1 column 23)"},
        {R"({"format": 2} x)", "Parse(trailing characters at line 1 column 15)"},
        {R"({"format": 2, "x\udc00": 1})", "Parse(lone surrogate in unicode escape at line 1 column 23)"},
        {"5", "Parse(invalid type: integer `5`, expected struct FormatOnly at line 1 column 1)"},
        {"\"manifest\"", "Parse(invalid type: string \"manifest\", expected struct FormatOnly at line 1 column 10)"},
        {"", "Parse(EOF while parsing a value at line 1 column 0)"},
        // Top-level arrays.
        {"[]", "Parse(invalid length 0, expected struct FormatOnly with 1 element at line 1 column 2)"},
        {"[2]", "UnknownFormat(2)"},
        {"[1]", "Parse(invalid length 1, expected struct Manifest with 8 elements at line 1 column 3)"},
        {"[2, 3]", "Parse(trailing characters at line 1 column 5)"},
        {"[1, \"test\"]", "Parse(trailing characters at line 1 column 10)"},
    };
    // The whole debug text is compared, so both the kind and the exact position must match.
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// Every case passes the first pass with format 1 and fails in the second with kind Parse; the
// expected text is matched as a substring, and a position must also be present.
TEST(Manifest, ReadingRulesOfTheSecondPass) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {Doc().remove("notes").text(), "missing field `notes`"},
        {Doc().remove("notes").remove("channel").text(), "missing field `channel`"},
        {Doc().add("version", "\"1.4.2\"").text(), "duplicate field `version`"},
        {Doc().set("channel", "\"Test\"").text(), "unknown variant `Test`, expected `test` or `stable`"},
        {Doc().set("channel", R"({"test": 0})").text(), "invalid type: integer `0`, expected unit"},
        {Doc().set("channel", "1").text(), "invalid type: integer `1`, expected enum Channel"},
        {Doc().set("version", "\"1.4\"").text(), "unexpected end of input while parsing patch version number"},
        {Doc().set("min_supported", "\"v1.2.0\"").text(), "invalid character in major version number"},
        {Doc().set("published_at", "\"2026-12-01 09:30:00Z\"").text(), "expected the date-time separator T"},
        {Doc().set("expires_at", "\"2027-02-29T00:00:00Z\"").text(), "day out of range"},
        {Doc().set("notes", "null").text(), "invalid type: null, expected a string"},
        {Doc().set("notes", R"("\udc00")").text(), "lone surrogate in unicode escape"},
        {Doc().set("artifacts", "[" + artifact("w\\udfff") + "]").text(), "lone surrogate in unicode escape"},
        {Doc().set("artifacts", "{}").text(), "invalid type: map, expected a sequence"},
        {Doc().set("artifacts", "[5]").text(), "invalid type: integer `5`, expected struct Artifact"},
        {Doc().set("artifacts", "[" + artifact("w", "a", "-1") + "]").text(), "invalid value: integer `-1`, expected u64"},
        {Doc().set("artifacts", "[" + artifact("w", "a", "1.5") + "]").text(), "invalid type: floating point `1.5`, expected u64"},
        {Doc().set("artifacts", "[" + artifact("w", "a", "18446744073709551616") + "]").text(),
         "invalid value: integer `18446744073709551616`, expected u64"},
        {Doc().set("artifacts", R"([{"platform": "w", "url": "a", "size": 1}])").text(), "missing field `sha256`"},
        {Doc().set("artifacts", R"([["w", "a", 1]])").text(), "invalid length 3, expected struct Artifact with 4 elements"},
        {Doc().set("artifacts", std::string(R"([["w", "a", 1, ")") + kDigest + R"(", 5]])").text(), "trailing characters"},
        {Doc().text() + " }", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto r = parse_manifest(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind, ReleaseError::Parse) << c.text;
        EXPECT_NE(r.error().text.find(c.error), std::string::npos) << c.text << "\n gave " << r.error().text;
        EXPECT_NE(r.error().text.find(" at line 1 column "), std::string::npos) << r.error().text;
    }
}

// Unknown keys may repeat and hold any nested JSON, artefacts may be empty, size spans the whole
// u64 range, members may come in any order, whitespace may surround the document, and the last
// text starts with an escaped key that decodes to format before the rest of Doc with its opening
// brace dropped.
TEST(Manifest, AcceptsWhatTheRulesAllow) {
    std::string nested = "{\"a\": [[[[{\"b\": [1, 2.5e3, null, true, \"x\"]}]]]]}";
    std::string ok[] = {
        Doc().add("extra", nested).add("extra", nested).text(),
        Doc().set("channel", R"({"test": null})").text(),
        Doc().set("channel", R"({ "stable" : null })").text(),
        Doc().set("artifacts", "[]").text(),
        Doc().set("artifacts", "[" + artifact("w", "a", "0") + "," + artifact("w", "b", "18446744073709551615") + "]").text(),
        Doc().set("artifacts", std::string(R"([["windows-x86_64", "kx-desktop.exe", 3, ")") + kDigest + "\"]]").text(),
        "\n\t " + Doc().text() + " \r\n\t ",
        "{\"artifacts\": [], \"notes\": \"\", \"min_supported\": \"0.0.0\", \"expires_at\": \"2027-01-01T00:00:00Z\","
        " \"published_at\": \"2026-01-01T00:00:00Z\", \"version\": \"0.0.1\", \"channel\": \"test\", \"format\": 1}",
        "{\"form\\u0061t\": 1, " + Doc().remove("format").text().substr(1),
    };
    for (const std::string& text : ok) {
        auto r = parse_manifest(text);
        EXPECT_TRUE(r.has_value()) << text << "\n gave " << (r.has_value() ? "" : r.error().debug());
    }

    auto sized = parse_manifest(Doc().set("artifacts", "[" + artifact("w", "a", "18446744073709551615") + "]").text());
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(sized.value().artifacts[0].size, UINT64_MAX);
    // ok[5] is the default artefact written as an array, so it must read equal to the object form.
    auto as_array = parse_manifest(ok[5]);
    auto as_object = parse_manifest(Doc().text());
    ASSERT_TRUE(as_array.has_value() && as_object.has_value());
    EXPECT_EQ(as_array.value().artifacts, as_object.value().artifacts);
    EXPECT_EQ(parse_manifest(ok[1]).value().channel, Channel::Test);
}

TEST(Manifest, ArtefactDigestAndUrlAreValidatedInOrder) {
    // Raising one digit to uppercase keeps the length and the hex alphabet, so only the lowercase
    // rule fails.
    std::string upper = kDigest;
    upper[10] = 'F';
    // One character short and one too long, so the exact length of 64 is checked.
    std::string short_digest(63, 'a'), long_digest(65, 'a');
    const std::string digest_error = "неверный артефакт в манифесте: w: sha256 не 64 строчные шестнадцатеричные цифры";
    struct Case {
        std::string artifacts;
        std::string display;
    } cases[] = {
        {"[" + artifact("w", "a", "1", upper) + "]", digest_error},
        {"[" + artifact("w", "a", "1", short_digest) + "]", digest_error},
        {"[" + artifact("w", "a", "1", long_digest) + "]", digest_error},
        {"[" + artifact("w", "a", "1", std::string(64, 'g')) + "]", digest_error},
        // Bad in both: the digest is reported.
        {"[" + artifact("w", "../a", "1", upper) + "]", digest_error},
        {"[" + artifact("w", "../evil.exe") + "]",
         "неверный артефакт в манифесте: w: url «../evil.exe» должен быть относительным путём из [A-Za-z0-9._-] без «.» и «..»"},
        // Of two bad artefacts only the first is reported.
        {"[" + artifact("ok") + "," + artifact("first", "/abs") + "," + artifact("second", "a", "1", upper) + "]",
         "неверный артефакт в манифесте: first: url «/abs» должен быть относительным путём из [A-Za-z0-9._-] без «.» и «..»"},
    };
    for (const Case& c : cases) {
        auto r = parse_manifest(Doc().set("artifacts", c.artifacts).text());
        ASSERT_FALSE(r.has_value()) << c.artifacts;
        // display gives the text meant for users, without the kind name; the cases show the digest
        // is checked before the url and only the first bad artefact is reported.
        EXPECT_EQ(r.error().kind, ReleaseError::BadArtifact);
        EXPECT_EQ(r.error().display(), c.display);
    }
}

// Each segment between single slashes must be non-empty, not exactly . or .., and made only of
// letters, digits, dot, underscore and hyphen, so .hidden, a..b and ... are allowed.
TEST(Manifest, RelativeArtifactUrlRule) {
    const char* accepted[] = {"kx-desktop.exe", "1.4.2/kx-desktop.exe", "a/b/c", ".hidden", "a..b", "...",
                              "a/.../b", "A_Z-0.9", "-", "_"};
    const char* refused[] = {"", "/", "/a", "a/", "a//b", ".", "..", "./a", "a/./b", "a/..", "../a", "a b",
                             "a%2e", "C:a", "a\\b", "https://x/a", "ä", "a?b", "a#b", "a\tb", "~/a"};
    for (const char* url : accepted)
        EXPECT_TRUE(is_relative_artifact_url(url)) << url;
    for (const char* url : refused)
        EXPECT_FALSE(is_relative_artifact_url(url)) << url;
    // The explicit length keeps the zero byte inside the view, and a url holding it is refused.
    EXPECT_FALSE(is_relative_artifact_url(std::string_view("a\0b", 3)));
}

// Matching is exact and case-sensitive, the first of two artefacts for one platform is returned,
// and no match, including an empty platform or an empty list, gives nullptr.
TEST(Manifest, ArtifactForPlatformIsTheFirstExactMatch) {
    auto r = parse_manifest(Doc()
                                .set("artifacts", "[" + artifact("linux", "l") + "," + artifact("windows-x86_64", "first") +
                                                      "," + artifact("windows-x86_64", "second") + "]")
                                .text());
    ASSERT_TRUE(r.has_value());
    const Manifest& m = r.value();
    ASSERT_NE(m.artifact_for_platform("windows-x86_64"), nullptr);
    EXPECT_EQ(m.artifact_for_platform("windows-x86_64")->url, "first");
    EXPECT_EQ(m.artifact_for_platform("Windows-x86_64"), nullptr);
    EXPECT_EQ(m.artifact_for_platform("windows-x86_6"), nullptr);
    EXPECT_EQ(m.artifact_for_platform(""), nullptr);
    auto empty = parse_manifest(Doc().set("artifacts", "[]").text());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty.value().artifact_for_platform("windows-x86_64"), nullptr);
}

// Only the exact lowercase names are accepted, with no trimming, and the error quotes the input as
// given; Channel fits in one byte and Stable has the value 1.
TEST(Channel, NamesAndParsing) {
    EXPECT_EQ(channel_from_str("test").value(), Channel::Test);
    EXPECT_EQ(channel_from_str("stable").value(), Channel::Stable);
    EXPECT_EQ(channel_from_str(" test").error(), "неизвестный канал « test» (test | stable)");
    EXPECT_EQ(channel_from_str("Stable").error(), "неизвестный канал «Stable» (test | stable)");
    EXPECT_EQ(channel_from_str("").error(), "неизвестный канал «» (test | stable)");
    EXPECT_EQ(to_string(Channel::Stable), "stable");
    EXPECT_EQ(debug_name(Channel::Test), "Test");
    EXPECT_EQ(static_cast<int>(Channel::Stable), 1);
    static_assert(sizeof(Channel) == 1);
}

// Each constructor gives a kind whose display text is for users and whose debug text is the kind
// name, with the argument in parentheses when it takes one.
TEST(ReleaseError, DisplayAndDebugTexts) {
    struct Case {
        ReleaseError error;
        const char* display;
        const char* debug;
    } cases[] = {
        {ReleaseError::no_keys(), "не задано ни одного открытого ключа издателя", "NoKeys"},
        {ReleaseError::bad_signature_encoding(), "подпись не в base64 или не 64 байта", "BadSignatureEncoding"},
        {ReleaseError::signature_mismatch(), "подпись не подходит ни к одному ключу издателя", "SignatureMismatch"},
        {ReleaseError::parse("x at line 1 column 2"), "манифест не разбирается: x at line 1 column 2", "Parse(x at line 1 column 2)"},
        {ReleaseError::unknown_format(2), "неизвестный формат манифеста 2 (поддерживается 1)", "UnknownFormat(2)"},
        {ReleaseError::bad_artifact("w: y"), "неверный артефакт в манифесте: w: y", "BadArtifact(w: y)"},
        {ReleaseError::bad_key("открытый ключ не 32 байта"), "неверный ключ: открытый ключ не 32 байта",
         "BadKey(открытый ключ не 32 байта)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

}  // namespace
}  // namespace velmora::release
