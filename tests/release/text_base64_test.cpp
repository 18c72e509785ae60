#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "release/base64.h"
#include "release/text.h"

namespace velmora::release {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {" \t\r\n\v\fabc \t\r\n", "abc"},
        {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085abc\u3000", "abc"},
        {"  a b\nc  ", "a b\nc"},                       // inner white space stays
        {"\u200Babc\u200B", "\u200Babc\u200B"},         // zero-width space is not White_Space
        {"\uFEFFabc", "\uFEFFabc"},                     // nor is the byte-order mark
        {" \xC2 ", "\xC2"},                             // a broken sequence stops trimming and stays
        {"\xE2\x80 abc", "\xE2\x80 abc"},
        {"   ", ""},
        {"\u3000", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_white_space(c.in), c.out) << "input: " << c.in;
}

TEST(IsUnicodeWhiteSpace, MatchesTheWhiteSpaceProperty) {
    int count = 0;
    for (char32_t c = 0; c < 0x110000; ++c)
        count += is_unicode_white_space(c);
    EXPECT_EQ(count, 25);
    EXPECT_TRUE(is_unicode_white_space(0x85));
    EXPECT_FALSE(is_unicode_white_space(0x180E));  // Mongolian vowel separator lost the property
    EXPECT_FALSE(is_unicode_white_space(0x200B));
}

// RFC 4648 section 10.
TEST(Base64, Rfc4648TestVectorsRoundTrip) {
    std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(bytes(plain)), encoded);
        auto decoded = try_base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, bytes(plain));
    }
}

TEST(Base64, DecodingIsStrict) {
    const char* refused[] = {
        "Zg",        // no padding
        "Zg=",       // short padding
        "Zg===",     // too much padding
        "Zh==",      // data-free low bits set
        "Zm9=",      // the same with one pad character
        "Zm 9v",     // a blank inside
        "Zm9v\n",    // a line break
        " Zm9v",     // leading blank
        "Zm9v Zm9v", // blank between groups
        "Zm=v",      // pad in the middle
        "Zm9v====",  // a group of padding
        "Zm-v",      // URL-safe alphabet
        "Zm_v",
        "Zm9\xC3\xA9", // non-ASCII
        "=",
        "Zm9vYg==Zm9v",  // data after padding
        "=Zm9",
        "Zm9v=AAA",
    };
    for (const char* text : refused)
        EXPECT_FALSE(try_base64_decode(text).has_value()) << "accepted: " << text;
}

TEST(Base64, NoByteOutsideTheAlphabetDecodes) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 0; c < 256; ++c) {
        std::string text = "QUJD";
        text[1] = static_cast<char>(c);
        bool in_alphabet = alphabet.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(try_base64_decode(text).has_value(), in_alphabet) << "byte " << c;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::size_t n = 0; n <= all.size(); n += 1) {
        std::span<const std::uint8_t> part(all.data(), n);
        std::string text = base64_encode(part);
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        auto back = try_base64_decode(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(std::equal(back->begin(), back->end(), part.begin(), part.end()));
    }
}

}  // namespace
}  // namespace velmora::release
