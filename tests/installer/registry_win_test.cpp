/*
 * Exercises the registry wrappers against the real registry, below a per-process key of the
 * current user. RegistryTest creates that key with create_reg_key in SetUp and keeps its handle in
 * root_, and every case works below it. Values written with set_reg_value or the dedicated setters
 * are read back with query_reg_string and, through raw, compared byte for byte with what the
 * system stored. The cases cover each text type, long values, missing and non-text values,
 * creating, reopening and deleting keys, removing the autostart value, read-only handles and
 * predefined roots.
 */
#include "installer/registry_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf16_bytes.h"

#include "base/os_error.h"

namespace velmora::installer {
namespace {

// Records a failure unless the error has kind Os, then returns its system code for comparison with
// the ERROR_ constants.
int os_code(const InstallError& error) {
    EXPECT_EQ(error.kind(), InstallErrorKind::Os);
    return std::get<InstallError::Os>(error.value).code;
}

// Every case works below a throwaway key of the current user, named for the
// process and deleted before and after the case.
class RegistryTest : public ::testing::Test {
protected:
    // A tree left by an earlier run with the same process id is deleted first, so each case starts
    // from an empty key.
    void SetUp() override {
        path_ = "Software\\VelmoraTests\\installer-" + std::to_string(GetCurrentProcessId());
        // Widening char by char is exact here because the path holds only ASCII.
        wide_path_ = std::wstring(path_.begin(), path_.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, wide_path_.c_str());
        auto key = create_reg_key(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS);
        ASSERT_TRUE(key.has_value()) << key.error().display();
        root_ = std::move(key).value();
    }
    void TearDown() override {
        // root_ is released before the tree is deleted, so no handle of the case outlives the key.
        root_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, wide_path_.c_str());
    }

    // The value's type and bytes exactly as the registry holds them.
    std::pair<DWORD, std::vector<std::uint8_t>> raw(const wchar_t* name) {
        // The first query, with a null buffer, learns the size in bytes; the second fills the
        // buffer, and the resize keeps only the bytes the second call reports.
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExW(root_.get(), name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        std::vector<std::uint8_t> bytes(size);
        EXPECT_EQ(RegQueryValueExW(root_.get(), name, nullptr, &type, bytes.data(), &size), ERROR_SUCCESS);
        bytes.resize(size);
        return {type, bytes};
    }

    std::string path_;
    std::wstring wide_path_;
    // Owns the handle to the per-case key that every case writes below.
    RegistryKey root_;
};

using test::utf16le;

TEST_F(RegistryTest, ValuesOfEveryTextTypeReadBack) {
    // Writes, reads back as text and compares; an ASSERT here returns from the lambda only, so the
    // later checks still run.
    auto check = [&](const char* name, const RegistryValue& value, const std::string& text) {
        auto written = set_reg_value(root_.get(), name, value);
        ASSERT_TRUE(written.has_value()) << name << ": " << written.error().display();
        auto read = query_reg_string(root_.get(), name);
        ASSERT_TRUE(read.has_value()) << name << ": " << read.error().display();
        EXPECT_EQ(read.value(), text) << name;
    };
    check("DisplayName", RegistryValue::from_str("Velmora"), "Velmora");
    check("Кириллица", RegistryValue::from_string("Удаление Velmora"), "Удаление Velmora");
    check("empty", RegistryValue::from_str(""), "");
    // Values without a terminator or with extra ones are stored as given, so the read must handle
    // both.
    check("no NUL", {utf16le(u"abc"), kRegSz}, "abc");
    check("three NULs", {utf16le(std::u16string(u"abc") + std::u16string(3, u'\0')), kRegSz}, "abc");
    check("expand", {utf16le(std::u16string(u"%TEMP%\\x") + u'\0'), kRegExpandSz}, "%TEMP%\\x");
    check("multi", {utf16le(std::u16string(u"one\0two\0\0", 9)), kRegMultiSz}, "one\ntwo");
    // from_str of an empty text stores one NUL unit.
    EXPECT_EQ(raw(L"empty"), (std::pair<DWORD, std::vector<std::uint8_t>>{REG_SZ, {0, 0}}));
}

TEST_F(RegistryTest, LongValueIsReadWhole) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 2) ? "я" : "z";  // 6002 bytes as UTF-16
    // Reading back the same text checks that a value larger than the first read buffer is not cut
    // short.
    ASSERT_TRUE(set_reg_value(root_.get(), "long", RegistryValue::from_string(text)).has_value());
    auto read = query_reg_string(root_.get(), "long");
    ASSERT_TRUE(read.has_value()) << read.error().display();
    EXPECT_EQ(read.value(), text);

    // Exactly at the first buffer's size (1023 units and the NUL), and one past it.
    for (size_t units : {1023u, 1024u}) {
        // 1023 'q's plus the NUL fill 1024 units, exactly the first buffer; 1024 'q's overflow it
        // by one unit.
        std::string edge(units, 'q');
        ASSERT_TRUE(set_reg_value(root_.get(), "edge", RegistryValue::from_string(edge)).has_value());
        auto edge_read = query_reg_string(root_.get(), "edge");
        ASSERT_TRUE(edge_read.has_value());
        EXPECT_EQ(edge_read.value(), edge);
    }
}

TEST_F(RegistryTest, MissingValueIsFileNotFound) {
    auto read = query_reg_string(root_.get(), "absent");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(os_code(read.error()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read.error().display(), os_error_message(2) + " (os error 2)");
}

TEST_F(RegistryTest, NonTextValuesAreBadFileType) {
    // set_reg_dword takes no value here and stores 1, as the raw bytes below show.
    ASSERT_TRUE(set_reg_dword(root_.get(), "NoModify").has_value());
    EXPECT_EQ(raw(L"NoModify"), (std::pair<DWORD, std::vector<std::uint8_t>>{REG_DWORD, {1, 0, 0, 0}}));
    auto dword = query_reg_string(root_.get(), "NoModify");
    ASSERT_FALSE(dword.has_value());
    EXPECT_EQ(os_code(dword.error()), ERROR_BAD_FILE_TYPE);

    // A type number above REG_QWORD.
    const std::uint8_t data[] = {'x', 0};
    // Written with RegSetValueExW directly so the type is a number no text rule knows; it must be
    // refused just like REG_DWORD.
    ASSERT_EQ(RegSetValueExW(root_.get(), L"odd", 0, 0x1234, data, sizeof data), ERROR_SUCCESS);
    auto odd = query_reg_string(root_.get(), "odd");
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(os_code(odd.error()), ERROR_BAD_FILE_TYPE);
}

TEST_F(RegistryTest, UninstallStringIsText) {
    ASSERT_TRUE(set_uninstall_string(root_.get(), "\"C:\\P\\VelmoraSetup.exe\" --uninstall").has_value());
    auto read = query_reg_string(root_.get(), "UninstallString");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read.value(), "\"C:\\P\\VelmoraSetup.exe\" --uninstall");
    // The raw type shows the command line is stored as plain REG_SZ, not an expandable string.
    EXPECT_EQ(raw(L"UninstallString").first, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryTest, KeysAreCreatedOpenedAndDeleted) {
    // The uninstall entry's path below the throwaway root stands in for HKCU.
    auto created = create_reg_key(root_.get(), kUninstallKeyPath, kUninstallKeyCreateRights);
    ASSERT_TRUE(created.has_value()) << created.error().display();
    ASSERT_TRUE(set_reg_value(created.value().get(), "InstallLocation", RegistryValue::from_str("C:\\x")).has_value());
    // An existing key is opened, its values kept.
    auto again = create_reg_key(root_.get(), kUninstallKeyPath, kUninstallKeyCreateRights);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(query_reg_string(again.value().get(), "InstallLocation").value(), "C:\\x");

    auto read_only = open_reg_key(root_.get(), kUninstallKeyPath, kUninstallKeyReadRights);
    ASSERT_TRUE(read_only.has_value());
    EXPECT_EQ(query_reg_string(read_only.value().get(), "InstallLocation").value(), "C:\\x");

    // All three handles are closed before the delete; the key must then be gone, and a second
    // delete must fail with ERROR_FILE_NOT_FOUND rather than succeed.
    created.value().reset();
    again.value().reset();
    read_only.value().reset();
    ASSERT_TRUE(delete_uninstall_key(root_.get()).has_value());
    auto gone = open_reg_key(root_.get(), kUninstallKeyPath, kUninstallKeyReadRights);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(os_code(gone.error()), ERROR_FILE_NOT_FOUND);
    auto twice = delete_uninstall_key(root_.get());
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(os_code(twice.error()), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AutostartValueIsRemovedOnce) {
    // The Run key is made with full rights, closed, then reopened with kRunKeyRights, the rights
    // whose use is under test.
    auto run = create_reg_key(root_.get(), kRunKeyPath, KEY_ALL_ACCESS);
    ASSERT_TRUE(run.has_value());
    run.value().reset();
    auto opened = open_reg_key(root_.get(), kRunKeyPath, kRunKeyRights);
    ASSERT_TRUE(opened.has_value());
    HKEY key = opened.value().get();
    ASSERT_TRUE(set_reg_value(key, "Velmora", RegistryValue::from_str("\"C:\\A\\kx-desktop.exe\"")).has_value());
    ASSERT_TRUE(set_reg_value(key, "Other", RegistryValue::from_str("x")).has_value());

    // The stored text names "C:\\A\\kx-desktop.exe"; a match against a differently cased path
    // shows ASCII case is folded.
    EXPECT_TRUE(equals_quoted_path(query_reg_string(key, kAutostartValueName),
                                   std::filesystem::path(L"c:\\a\\KX-DESKTOP.exe")));
    ASSERT_TRUE(remove_autostart_value(key).has_value());
    // After removal the query fails, and a failed Result never matches.
    EXPECT_FALSE(equals_quoted_path(query_reg_string(key, kAutostartValueName),
                                    std::filesystem::path(L"C:\\A\\kx-desktop.exe")));
    // Removing again reports ERROR_FILE_NOT_FOUND instead of succeeding.
    auto twice = remove_autostart_value(key);
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(os_code(twice.error()), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(query_reg_string(key, "Other").has_value());  // only "Velmora" goes
}

TEST_F(RegistryTest, QuotedPathComparisonWithCyrillic) {
    const std::filesystem::path app(u8"C:\\Users\\Тест\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe");
    ASSERT_TRUE(set_reg_value(root_.get(), "same",
                              RegistryValue::from_str("\"C:\\Users\\Тест\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe\""))
                    .has_value());
    ASSERT_TRUE(set_reg_value(root_.get(), "ascii",
                              RegistryValue::from_str("\"c:\\users\\Тест\\appdata\\local\\programs\\velmora\\KX-DESKTOP.EXE\""))
                    .has_value());
    ASSERT_TRUE(set_reg_value(root_.get(), "cyrillic",
                              RegistryValue::from_str("\"C:\\Users\\ТЕСТ\\AppData\\Local\\Programs\\Velmora\\kx-desktop.exe\""))
                    .has_value());
    EXPECT_TRUE(equals_quoted_path(query_reg_string(root_.get(), "same"), app));
    EXPECT_TRUE(equals_quoted_path(query_reg_string(root_.get(), "ascii"), app));
    // 'ТЕСТ' differs from 'Тест' only in Cyrillic case, which is not folded; a missing value is no
    // match either.
    EXPECT_FALSE(equals_quoted_path(query_reg_string(root_.get(), "cyrillic"), app));
    EXPECT_FALSE(equals_quoted_path(query_reg_string(root_.get(), "missing"), app));
}

TEST_F(RegistryTest, WritingToAReadOnlyKeyFails) {
    // A second handle to the case's key, with KEY_READ only; writing through it must return the
    // system's ERROR_ACCESS_DENIED.
    auto read_only = open_reg_key(HKEY_CURRENT_USER, path_, KEY_READ);
    ASSERT_TRUE(read_only.has_value());
    auto written = set_reg_value(read_only.value().get(), "x", RegistryValue::from_str("y"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(os_code(written.error()), ERROR_ACCESS_DENIED);
}

TEST(RegistryKey, PredefinedRootsAreNeverClosed) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS,
                      HKEY_CURRENT_CONFIG, HKEY_PERFORMANCE_DATA})
        EXPECT_TRUE(is_predefined_key(root));
    {
        // Wraps the predefined HKEY_CURRENT_USER; once this wrapper goes out of scope the root
        // must stay usable, which the open below checks.
        RegistryKey root = current_user_key();
        EXPECT_EQ(root.get(), HKEY_CURRENT_USER);
    }
    // Still usable after the wrapper is gone.
    auto key = open_reg_key(HKEY_CURRENT_USER, "Software", KEY_READ);
    ASSERT_TRUE(key.has_value()) << key.error().display();
    // A handle returned by open_reg_key is an ordinary key, not a predefined one.
    EXPECT_FALSE(is_predefined_key(key.value().get()));
}

}  // namespace
}  // namespace velmora::installer
