#include "installer/text.h"

#include <gtest/gtest.h>

namespace velmora::installer {
namespace {

TEST(Utf16ToStringLossy, UnpairedSurrogatesBecomeReplacement) {
    struct Case {
        std::u16string units;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {u"", ""},
        {u"Velmora", "Velmora"},
        {u"Привет", "Привет"},
        {u"😀", "😀"},                                             // a pair
        {std::u16string(1, char16_t(0xD83D)), fffd},               // lone high at the end
        {std::u16string(1, char16_t(0xDE00)), fffd},               // lone low
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},  // reversed pair
        {std::u16string{char16_t(0xD83D), u'a'}, fffd + "a"},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, fffd + "😀"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"\uFFFF\u0800\u07FF", "\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16_to_string_lossy(c.units), c.text);
}

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAsciiCapitals) {
    EXPECT_TRUE(equals_ignoring_ascii_case("C:\\Velmora\\KX.EXE", "c:\\velmora\\kx.exe"));
    EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
    EXPECT_FALSE(equals_ignoring_ascii_case("Программы", "программы"));
    EXPECT_FALSE(equals_ignoring_ascii_case("ÄB", "äb"));
    EXPECT_FALSE(equals_ignoring_ascii_case("ab", "abc"));
    EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // '[' is not a capital
    EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));
}

}  // namespace
}  // namespace velmora::installer
