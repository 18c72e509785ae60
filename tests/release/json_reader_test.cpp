/*
 * Exercises JsonReader, a pull reader over a text view whose results come back as JsonResult
 * values with error texts that carry a line and column. read_seen and read_failures show the
 * intended use. A table of JsonField entries (key, required flag, handler) is passed to
 * read_record, which accepts either an object or an array holding every field in order, and
 * read_sequence calls a handler once for each element. finish is called last to refuse any
 * trailing text. Handlers read their own value with calls such as skip_null, read_version or
 * read_u32, and VELMORA_TRY passes the first error upward.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "release/json_reader.h"

namespace velmora::release {
namespace {

// A record of optional values, the shape of the update client's seen.json.
struct Seen {
    // Each of these stays empty when its key is absent or holds null.
    std::optional<Version> max_version;
    std::optional<DateTime> max_published_at;
    std::optional<Version> max_min_supported;
};

// Every field is listed as not required, so an object lacking any of them still reads, and keys
// not in the table are skipped.
JsonResult<Seen> read_seen(std::string_view text) {
    JsonReader reader(text);
    Seen seen;
    // Builds a handler bound to one optional member, so both version fields share the same code.
    // skip_null consumes a null and yields true; otherwise the version is read into out.
    auto optional_version = [](std::optional<Version>& out) {
        // out is captured by reference, so the handler writes into the local seen and must not be
        // used after seen is gone.
        return [&out](JsonReader& r) -> JsonResult<void> {
            if (!VELMORA_TRY(r.skip_null()))
                out = VELMORA_TRY(r.read_version());
            return {};
        };
    };
    // The order of entries matters for the array form: the three values of an array record are
    // matched to these entries by position.
    const JsonField fields[] = {
        {"max_version", false, optional_version(seen.max_version)},
        {"max_published_at", false,
         [&](JsonReader& r) -> JsonResult<void> {
             if (!VELMORA_TRY(r.skip_null()))
                 seen.max_published_at = VELMORA_TRY(r.read_datetime());
             return {};
         }},
        {"max_min_supported", false, optional_version(seen.max_min_supported)},
    };
    // The name passed here appears in error texts, as in "expected struct Seen with 3 elements".
    VELMORA_TRY(reader.read_record("Seen", fields));
    // Without finish, text after the record would be accepted unnoticed.
    VELMORA_TRY(reader.finish());
    return seen;
}

// A list of records with required values, the shape of failed-attempts.json.
struct Failure {
    Version version;
    std::string sha256;
    // Initialised so that a Failure made by default holds no indeterminate count.
    std::uint32_t failures = 0;
    DateTime last_failure;
};

JsonResult<std::vector<Failure>> read_failures(std::string_view text) {
    JsonReader reader(text);
    std::vector<Failure> out;
    // Each element gets a fresh Failure and a fresh field table, because the handlers capture f by
    // reference and must write into the record being read now.
    VELMORA_TRY(reader.read_sequence([&](JsonReader& r) -> JsonResult<void> {
        Failure f;
        const JsonField fields[] = {
            {"version", true, [&](JsonReader& e) -> JsonResult<void> { f.version = VELMORA_TRY(e.read_version()); return {}; }},
            {"sha256", true, [&](JsonReader& e) -> JsonResult<void> { f.sha256 = VELMORA_TRY(e.read_string()); return {}; }},
            {"failures", true, [&](JsonReader& e) -> JsonResult<void> { f.failures = VELMORA_TRY(e.read_u32()); return {}; }},
            {"last_failure", true, [&](JsonReader& e) -> JsonResult<void> { f.last_failure = VELMORA_TRY(e.read_datetime()); return {}; }},
        };
        VELMORA_TRY(r.read_record("FailureRecord", fields));
        // A record is appended only after read_record succeeds; any error returns before this line
        // and becomes the result of the whole read.
        out.push_back(std::move(f));
        return {};
    }));
    VELMORA_TRY(reader.finish());
    return out;
}

// Turns a success into a marker string, so a comparison with an expected error text fails with a
// readable message.
std::string error_of(const JsonResult<Seen>& r) { return r.has_value() ? "(read)" : r.error().text(); }

TEST(JsonReader, OptionalFieldsMayBeMissingOrNull) {
    auto empty = read_seen("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty.value().max_version || empty.value().max_published_at || empty.value().max_min_supported);

    // The unknown key other appears twice and is accepted; duplicates are refused only for keys in
    // the table, as the next test shows for max_version.
    auto one = read_seen(R"({"max_version": "1.3.0", "other": [1, {"x": null}], "other": 5})");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(to_string(*one.value().max_version), "1.3.0");
    EXPECT_FALSE(one.value().max_published_at.has_value());

    auto nulls = read_seen(R"({"max_version": null, "max_published_at": null, "max_min_supported": "2.0.0"})");
    ASSERT_TRUE(nulls.has_value());
    EXPECT_FALSE(nulls.value().max_version.has_value());
    EXPECT_EQ(to_string(*nulls.value().max_min_supported), "2.0.0");
}

TEST(JsonReader, RecordsMayBeArraysOfAllTheirValues) {
    // In the array form the position chooses the field and null still counts as an absent optional
    // value; the +03:00 offset is stored as 180 minutes.
    auto seen = read_seen(R"(["1.0.0", "2026-12-01T00:00:00+03:00", null])");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(to_string(*seen.value().max_version), "1.0.0");
    EXPECT_EQ(seen.value().max_published_at->offset_minutes, 180);
    EXPECT_FALSE(seen.value().max_min_supported.has_value());

    // An array must hold exactly as many values as there are fields: two values fail at the
    // closing bracket in column 15, and a fourth value is reported as trailing characters.
    EXPECT_EQ(error_of(read_seen(R"(["1.0.0", null])")),
              "invalid length 2, expected struct Seen with 3 elements at line 1 column 15");
    EXPECT_EQ(error_of(read_seen("[]")), "invalid length 0, expected struct Seen with 3 elements at line 1 column 2");
    EXPECT_EQ(error_of(read_seen(R"([null, null, null, null])")), "trailing characters at line 1 column 23");
}

TEST(JsonReader, ErrorsNameTheProblemAndWhereReadingStopped) {
    // Columns count from 1 and point at the last character consumed, so an empty text reports
    // column 0, and for {"max_version": 1} the 1 is at column 17.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\n  \"max_version\": \"1.0.0\",\n  \"max_version\": \"1.0.0\"\n}",
         "duplicate field `max_version` at line 3 column 15"},
        {R"({"max_version": 1})", "invalid type: integer `1`, expected a semantic version at line 1 column 17"},
        {R"({"max_version": "1.0"})", "unexpected end of input while parsing patch version number at line 1 column 21"},
        {R"({"max_published_at": "2026-12-01"})", "expected the date-time separator T at line 1 column 33"},
        {R"({"max_version": true})", "invalid type: boolean `true`, expected a semantic version at line 1 column 20"},
        {R"({"max_version": {}})", "invalid type: map, expected a semantic version at line 1 column 17"},
        {R"({"max_version": []})", "invalid type: sequence, expected a semantic version at line 1 column 17"},
        {R"("x")", "invalid type: string \"x\", expected struct Seen at line 1 column 3"},
        {"1.5", "invalid type: floating point `1.5`, expected struct Seen at line 1 column 3"},
        {"null", "invalid type: null, expected struct Seen at line 1 column 4"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}\n\n  {}", "trailing characters at line 3 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"max_version\": ", "EOF while parsing a value at line 1 column 16"},
        {"{\"max_version\" \"1.0.0\"}", "expected `:` at line 1 column 16"},
        {"{\"max_version\": \"1.0.0\",}", "key must be a string at line 1 column 25"},
        {"{'max_version': null}", "key must be a string at line 1 column 2"},
        {"{\"a\": [1, 2,]}", "expected value at line 1 column 13"},
        {"{\"a\": 01}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\": \"\xC3\x28\"}", "invalid UTF-8 in a string at line 1 column 8"},
        {"{\"a\": \"tab\there\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"{\"a\": \"\\x\"}", "invalid escape at line 1 column 8"},
        {"{\"a\": \"x\\udc00\"}", "lone surrogate in unicode escape at line 1 column 15"},
        {"{\"a\": \"open", "EOF while parsing a string at line 1 column 11"},
        {"{\"a\": NaN}", "expected value at line 1 column 7"},
        {"{\"a\": 1} // comment", "trailing characters at line 1 column 10"},
    };
    for (const Case& c : cases) {
        std::string error = error_of(read_seen(c.text));
        // Expected texts without a position are matched as substrings of the error; those with a
        // position must match whole.
        if (std::string_view(c.error).find(" at line ") == std::string_view::npos) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

// Reading stops at the first problem met: a bad value type at column 17 is reported although the
// text is also broken later, and once that value is fine the later syntax error at column 31 is
// reported instead.
TEST(JsonReader, ReportsTheFirstProblemMetEvenBeforeALaterSyntaxError) {
    EXPECT_EQ(error_of(read_seen(R"({"max_version": 5, "x": })")),
              "invalid type: integer `5`, expected a semantic version at line 1 column 17");
    EXPECT_EQ(error_of(read_seen(R"({"max_version": "1.0.0", "x": })")), "expected value at line 1 column 31");
}

TEST(JsonReader, UnsignedIntegersAreExactAndInRange) {
    struct Case {
        const char* number;
        // std::nullopt means the read of that width must fail.
        std::optional<std::uint64_t> u32, u64;
    } cases[] = {
        {"0", 0, 0},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", std::nullopt, 4294967296u},
        {"18446744073709551615", std::nullopt, UINT64_MAX},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"-0", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"1E2", std::nullopt, std::nullopt},
        {"\"1\"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A separate reader for each width, so both reads start from the first character.
        JsonReader r32(c.number);
        auto a = r32.read_u32();
        EXPECT_EQ(a.has_value(), c.u32.has_value()) << c.number;
        if (a.has_value() && c.u32) {
            EXPECT_EQ(a.value(), *c.u32);
        }
        JsonReader r64(c.number);
        auto b = r64.read_u64();
        EXPECT_EQ(b.has_value(), c.u64.has_value()) << c.number;
        if (b.has_value() && c.u64) {
            EXPECT_EQ(b.value(), *c.u64);
        }
    }
    JsonReader negative("-1");
    // A number out of range is an invalid value, while a number with a fraction or exponent is an
    // invalid type, as the 1.0 case shows; -0 fails too, so a minus sign is refused even for zero.
    EXPECT_EQ(negative.read_u32().error().text(), "invalid value: integer `-1`, expected u32 at line 1 column 2");
    JsonReader large("4294967296");
    EXPECT_EQ(large.read_u32().error().text(), "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    JsonReader fraction("1.0");
    EXPECT_EQ(fraction.read_u64().error().text(), "invalid type: floating point `1.0`, expected u64 at line 1 column 3");
}

TEST(JsonReader, StringsAndKeysAreReadAfterTheirEscapes) {
    JsonReader reader(R"(["a\"b\\c\u0041\u00e9\ud83d\ude00\n", {"m\u0061x_version": "1.0.0"}])");
    std::vector<std::string> texts;
    Seen seen;
    const JsonField fields[] = {
        {"max_version", true, [&](JsonReader& r) -> JsonResult<void> { seen.max_version = VELMORA_TRY(r.read_version()); return {}; }},
    };
    std::size_t index = 0;
    // The first element is a string and the second a record, so the handler picks the reading by a
    // counter.
    auto read = reader.read_sequence([&](JsonReader& r) -> JsonResult<void> {
        if (index++ == 0) {
            texts.push_back(VELMORA_TRY(r.read_string()));
            return {};
        }
        return r.read_record("Seen", fields);
    });
    ASSERT_TRUE(read.has_value()) << read.error().text();
    ASSERT_TRUE(reader.finish().has_value());
    EXPECT_EQ(texts.at(0), "a\"b\\cA\u00e9\U0001F600\n");
    EXPECT_TRUE(seen.max_version.has_value());

    JsonReader nul(std::string_view("\"a\\u0000b\"", 10));
    EXPECT_EQ(nul.read_string().value(), std::string("a\0b", 3));
    // A high surrogate with no low surrogate after it is refused.
    JsonReader lone(R"("\ud83d")");
    EXPECT_FALSE(lone.read_string().has_value());
    // An unpaired low surrogate would decode to bytes that are not UTF-8.
    for (const char* text : {R"("\udc00")", R"("a\udfffb")", R"("\ud83d\ude00\udc00")", R"({"\udc00": 1})"}) {
        JsonReader low(text);
        // skip_value decodes strings and keys as it skips them, so it refuses these escapes even
        // though it keeps no text.
        auto read = low.skip_value();
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error().message, "lone surrogate in unicode escape") << text;
    }
}

TEST(JsonReader, ListsOfRequiredRecords) {
    // The first record is an object with keys out of order plus an unknown key; the second is an
    // array with the values in field order.
    auto list = read_failures(R"([
        {"sha256": "ab", "version": "1.2.3", "failures": 2, "last_failure": "2026-12-01T10:00:00Z", "extra": {}},
        ["1.2.4", "cd", 1, "2026-12-02T10:00:00+01:00"]
    ])");
    ASSERT_TRUE(list.has_value()) << list.error().text();
    ASSERT_EQ(list.value().size(), 2u);
    EXPECT_EQ(list.value()[0].failures, 2u);
    EXPECT_EQ(list.value()[1].sha256, "cd");

    auto missing = read_failures(R"([{"version": "1.2.3", "sha256": "ab", "failures": 2}])");
    ASSERT_FALSE(missing.has_value());
    // A missing required field is reported at the record's closing brace, column 52, once every
    // key has been seen.
    EXPECT_EQ(missing.error().text(), "missing field `last_failure` at line 1 column 52");
    auto null_value = read_failures(R"([{"version": "1.2.3", "sha256": null, "failures": 2, "last_failure": "2026-12-01T10:00:00Z"}])");
    ASSERT_FALSE(null_value.has_value());
    // A required field holding null is a type error, not a missing field.
    EXPECT_EQ(null_value.error().message, "invalid type: null, expected a string");
    auto not_a_list = read_failures(R"({"version": "1.2.3"})");
    ASSERT_FALSE(not_a_list.has_value());
    EXPECT_EQ(not_a_list.error().message, "invalid type: map, expected a sequence");
    // An empty list reads as zero records.
    EXPECT_TRUE(read_failures("[]").has_value());
}

TEST(JsonReader, SkipsDeeplyNestedUnknownValuesWithoutRecursion) {
    // Two hundred thousand levels of brackets would exhaust the stack of a recursive skipper; the
    // second junk key also shows that unknown keys may repeat.
    std::string deep = R"({"junk": )" + std::string(200000, '[') + std::string(200000, ']') +
                       R"(, "max_version": "1.0.0", "junk": {"a": {"b": {"c": [{}]}}}})";
    auto seen = read_seen(deep);
    ASSERT_TRUE(seen.has_value()) << seen.error().text();
    EXPECT_TRUE(seen.value().max_version.has_value());

    std::string broken = R"({"junk": )" + std::string(1000, '[') + "1," + std::string(1000, ']') + "}";
    // The prefix takes 9 columns and the brackets 1000 more, then 1 and the comma take columns
    // 1010 and 1011, so the ] where a value was expected falls at column 1012.
    EXPECT_EQ(error_of(read_seen(broken)), "expected value at line 1 column 1012");
}

TEST(JsonReader, NulByteEndsNothing) {
    // A zero byte is an ordinary character: after {} it is trailing text at column 3, after spaces
    // at column 5, and inside a string it makes the read fail.
    EXPECT_EQ(error_of(read_seen(std::string_view("{}\0{}", 5))), "trailing characters at line 1 column 3");
    EXPECT_EQ(error_of(read_seen(std::string_view("{}  \0", 5))), "trailing characters at line 1 column 5");
    EXPECT_FALSE(read_seen(std::string_view("{\"max_version\": \"1.0.0\0\"}", 25)).has_value());
}

TEST(JsonReader, UnitVariantsAsStringsOrSingleKeyObjects) {
    // read_unit_variant returns the position of the matched name in this list.
    static constexpr std::string_view kNames[] = {"test", "stable"};
    struct Case {
        const char* text;
        std::optional<std::size_t> index;
        const char* error;
    } cases[] = {
        {R"("test")", 0, ""},
        {R"("stable")", 1, ""},
        {R"({"stable": null})", 1, ""},
        {R"( { "test" : null } )", 0, ""},
        {R"("Test")", std::nullopt, "unknown variant `Test`, expected `test` or `stable` at line 1 column 6"},
        {R"({"test": 0})", std::nullopt, "invalid type: integer `0`, expected unit at line 1 column 10"},
        {R"({"beta": null})", std::nullopt, "unknown variant `beta`, expected `test` or `stable` at line 1 column 7"},
        {R"({"test": null, "stable": null})", std::nullopt, "expected `}` after the variant of enum Channel"},
        {R"({})", std::nullopt, "expected the name of a variant of enum Channel"},
        {"1", std::nullopt, "invalid type: integer `1`, expected enum Channel at line 1 column 1"},
    };
    for (const Case& c : cases) {
        JsonReader reader(c.text);
        auto index = reader.read_unit_variant("Channel", kNames);
        ASSERT_EQ(index.has_value(), c.index.has_value()) << c.text;
        if (index.has_value()) {
            EXPECT_EQ(index.value(), *c.index);
            // After a successful read nothing may remain, so the object form must have consumed
            // its closing brace.
            EXPECT_TRUE(reader.finish().has_value());
        } else {
            EXPECT_NE(index.error().text().find(c.error), std::string::npos) << c.text << " gave " << index.error().text();
        }
    }
}

}  // namespace
}  // namespace velmora::release
