/*
 * Checks how RegistryValue builds and reads the byte form of registry data without touching the
 * registry, and how equals_quoted_path matches a quoted command text against a path. Text is
 * stored as little-endian UTF-16 with one terminating NUL, and an invalid UTF-8 byte becomes
 * U+FFFD. A number is stored as four little-endian bytes. to_string accepts the three text types,
 * cuts trailing NULs, drops an odd last byte, joins multi-string parts with newlines and leaves
 * environment references unexpanded; any other type is an Os error with code 222.
 */
#include "installer/registry_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf16_bytes.h"

namespace velmora::installer {
namespace {

using test::utf16le;

TEST(RegistryValue, TextIsUtf16WithOneNul) {
    RegistryValue empty = RegistryValue::from_str("");
    EXPECT_EQ(empty.value_type, kRegSz);
    EXPECT_EQ(empty.bytes, (std::vector<std::uint8_t>{0, 0}));

    RegistryValue text = RegistryValue::from_string("Aя😀");
    EXPECT_EQ(text.value_type, kRegSz);
    EXPECT_EQ(text.bytes, utf16le(std::u16string(u"Aя😀") + u'\0'));
    // Worked count: 'A', 'я' and the emoji's surrogate pair are four units, plus the NUL make
    // five, at two bytes each 10 bytes.
    EXPECT_EQ(text.bytes.size(), 2u * (4 + 1));

    // An invalid UTF-8 byte becomes U+FFFD rather than being dropped.
    EXPECT_EQ(RegistryValue::from_str("a\xFF" "b").bytes, utf16le(std::u16string(u"a\uFFFDb") + u'\0'));
}

TEST(RegistryValue, DwordIsFourBytesLittleEndian) {
    EXPECT_EQ(RegistryValue::from_u32(1).bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(RegistryValue::from_u32(1).value_type, kRegDword);
    EXPECT_EQ(RegistryValue::from_u32(0x12345678).bytes, (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
}

TEST(RegistryValue, ReadsAsText) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // utf16le(u"ab") gives four bytes; the extra 'c' makes five, so the last half unit must be
    // dropped rather than failing.
    std::vector<std::uint8_t> odd = utf16le(u"ab");
    odd.push_back('c');
    // Only trailing NULs are cut: a NUL between characters survives into the std::string, and in
    // the multi-string the inner NULs become '\n' and the double terminator goes.
    const Case cases[] = {
        {"one NUL", kRegSz, utf16le(std::u16string(u"Velmora") + u'\0'), "Velmora"},
        {"no NUL", kRegSz, utf16le(u"Velmora"), "Velmora"},
        {"three NULs", kRegSz, utf16le(std::u16string(u"Velmora") + std::u16string(3, u'\0')), "Velmora"},
        {"NUL inside REG_SZ stays", kRegSz, utf16le(std::u16string(u"a\0b", 3)), std::string("a\0b", 3)},
        {"empty", kRegSz, {}, ""},
        {"odd last byte ignored", kRegSz, odd, "ab"},
        {"multi", kRegMultiSz, utf16le(std::u16string(u"one\0two\0\0", 9)), "one\ntwo"},
        {"expand not expanded", kRegExpandSz, utf16le(std::u16string(u"%LOCALAPPDATA%\\x") + u'\0'),
         "%LOCALAPPDATA%\\x"},
        {"unpaired surrogate", kRegSz, utf16le(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b"},
        {"cyrillic", kRegSz, utf16le(u"Программы"), "Программы"},
    };
    for (const Case& c : cases) {
        RegistryValue value{c.bytes, c.type};
        auto text = value.to_string();
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(text.value(), c.text) << c.name;
    }
}

TEST(RegistryValue, OtherTypesAreBadFileType) {
    // Every type number from 0 to 11 except 1, 2 and 7 is tried, and the same four bytes would
    // decode as text, so the refusal depends on the type alone.
    for (std::uint8_t type : {0, 3, 4, 5, 6, 8, 9, 10, 11}) {
        RegistryValue value{{1, 0, 0, 0}, type};
        auto text = value.to_string();
        ASSERT_FALSE(text.has_value()) << int(type);
        ASSERT_EQ(text.error().kind(), InstallErrorKind::Os);
        EXPECT_EQ(std::get<InstallError::Os>(text.error().value).code, 222);
    }
}

TEST(EqualsQuotedPath, AsciiCaseFoldedOnly) {
#ifdef _WIN32
    const std::filesystem::path app(u8"C:\\Users\\Тест\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe");
    const std::string quoted = "\"C:\\Users\\Тест\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe\"";
    const std::string ascii_case = "\"c:\\USERS\\Тест\\appdata\\LOCAL\\programs\\velmora\\KX-DESKTOP.EXE\"";
    const std::string cyrillic_case = "\"C:\\Users\\тест\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe\"";
#else
    const std::filesystem::path app("/home/Тест/Programs/Velmora/kx-desktop.exe");
    const std::string quoted = "\"/home/Тест/Programs/Velmora/kx-desktop.exe\"";
    const std::string ascii_case = "\"/HOME/Тест/programs/VELMORA/KX-desktop.EXE\"";
    const std::string cyrillic_case = "\"/home/тест/Programs/Velmora/kx-desktop.exe\"";
#endif
    using R = Result<std::string, InstallError>;
    EXPECT_TRUE(equals_quoted_path(R(quoted), app));
    EXPECT_TRUE(equals_quoted_path(R(ascii_case), app));
    // Non-ASCII letters are compared exactly, so 'т' against 'Т' is a mismatch.
    EXPECT_FALSE(equals_quoted_path(R(cyrillic_case), app));
    // Missing quotes, arguments after the closing quote, a leading space or an empty text all
    // fail, so the text must be exactly one quoted path; a failed Result also counts as no match.
    EXPECT_FALSE(equals_quoted_path(R(quoted.substr(1, quoted.size() - 2)), app));  // no quotes
    EXPECT_FALSE(equals_quoted_path(R(quoted + " --minimized"), app));
    EXPECT_FALSE(equals_quoted_path(R(" " + quoted), app));
    EXPECT_FALSE(equals_quoted_path(R(""), app));
    EXPECT_FALSE(equals_quoted_path(R(fail(InstallError::os(2))), app));
}

}  // namespace
}  // namespace velmora::installer
