/*
 * Checks the lossy UTF-8 and UTF-16 conversions and the single-sequence decoder and encoder
 * against tables of inputs. Every ill-formed part must come out as exactly one kFffd, and
 * well-formed text must pass through byte for byte. A round trip through UTF-16 must replace the
 * same parts as the direct UTF-8 pass. Each table row runs in a loop, so a failure names its
 * input.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The bytes every ill-formed part is expected to turn into. The tables repeat it once per part, so
// the number of repeats is the number of parts the converter must find.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Lossy, EachIllFormedPartBecomesOneReplacement) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = kFffd;
    // A cut-short sequence gives one replacement in all. Bytes that can never start or continue a
    // sequence give one each, which is why the overlong, surrogate and out-of-range rows need one
    // per byte. The last row shows that a cut lead is dropped without swallowing the next,
    // complete sequence.
    const Case cases[] = {
        {"", ""},
        {"Velmora Привет 😀 \xEF\xBF\xBF", "Velmora Привет 😀 \xEF\xBF\xBF"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xFF" "b", "a" + r + "b"},
        {"\x80\xBF", r + r},                                     // lone continuation bytes
        {"\xC0\x80", r + r},                                     // overlong two-byte form: C0 never leads
        {"\xE0\x80\x80", r + r + r},                             // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},                             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                     // past U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},                                         // cut short at the end
        {"\xE2\x82" "A", r + "A"},                               // cut short by a new character
        {"\xF0\x9F\x98" "\xF0\x9F\x98\x80", r + "😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        // UTF-16 replaces the same parts.
        EXPECT_EQ(utf16_to_utf8_lossy(utf8_to_utf16_lossy(c.bytes)), c.text);
    }
    // A code point above U+FFFF needs two UTF-16 units, so the second character here must become a
    // surrogate pair.
    EXPECT_EQ(utf8_to_utf16_lossy("я😀"), std::u16string(u"я\xD83D\xDE00"));
}

TEST(Utf8Decode, GivesCodePointAndLengthOfWellFormedSequences) {
    struct Case {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", U'A', 1},           {"\xC2\x80", 0x80, 2},           {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3}, {"\xED\x9F\xBF", 0xD7FF, 3},     {"\xEE\x80\x80", 0xE000, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4}, {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    };
    for (const Case& c : cases) {
        // The appended tail checks that decoding stops at the sequence's own length and ignores
        // what follows.
        const Utf8Step step = decode_utf8(c.bytes + "tail", 0);
        EXPECT_TRUE(step.valid) << c.bytes;
        EXPECT_EQ(step.code_point, c.code_point) << c.bytes;
        EXPECT_EQ(step.length, c.length) << c.bytes;
        char out[4];
        // encode_utf8 returns the count of bytes it wrote into the four-byte buffer, so the string
        // built from it must give back exactly the input.
        EXPECT_EQ(std::string(out, encode_utf8(c.code_point, out)), c.bytes);
    }
}

// Each unpaired surrogate becomes one replacement, wherever it stands. A high surrogate joins only
// with a low one right after it, so in the three-unit case the first high surrogate is lost and
// the pair after it survives.
TEST(Utf16ToUtf8Lossy, UnpairedSurrogatesBecomeReplacement) {
    struct Case {
        std::u16string units;
        std::string text;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Velmora", "Velmora"},
        {u"Привет", "Привет"},
        {u"😀", "😀"},                                             // a pair
        {std::u16string(1, char16_t(0xD83D)), kFffd},               // lone high at the end
        {std::u16string(1, char16_t(0xDE00)), kFffd},               // lone low
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, kFffd + kFffd},  // reversed pair
        {std::u16string{char16_t(0xD83D), u'a'}, kFffd + "a"},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, kFffd + "😀"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"\uFFFF\u0800\u07FF", "\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16_to_utf8_lossy(c.units), c.text);
}

}  // namespace
}  // namespace velmora
