#include "installer/files_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/win/unique_handle.h"

namespace velmora::installer {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DWORD attributes_of(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

// A throwaway folder named for the process, emptied before and after each case.
class Files : public ::testing::Test {
protected:
    fs::path dir_;

    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        dir_ = fs::path(temp) / (L"velmora-files-test-" + std::to_wstring(GetCurrentProcessId()));
        clean();
        fs::create_directories(dir_);
    }
    void TearDown() override { clean(); }

    void clean() {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir_, ec);
    }
};

TEST_F(Files, ReplaceableNowAnswersForEachWayAFileCanBeHeld) {
    const fs::path file = dir_ / L"kx-desktop.exe";
    write(file, "old");

    EXPECT_TRUE(replaceable_now(dir_ / L"missing.exe"));
    EXPECT_TRUE(replaceable_now(dir_ / L"missing" / L"kx-desktop.exe"));
    EXPECT_TRUE(replaceable_now(file));
    {
        // Read by a program that allows deletion: replacing is fine.
        UniqueFile shared(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(shared.is_valid());
        EXPECT_TRUE(replaceable_now(file));
    }
    {
        UniqueFile held(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.is_valid());
        EXPECT_FALSE(replaceable_now(file));
    }
    // This test program's own image: the system refuses to mark it for deletion.
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    EXPECT_FALSE(replaceable_now(self));

    // The answer asks nothing of the file: it is still there, as it was.
    EXPECT_EQ(read(file), "old");
    EXPECT_TRUE(fs::exists(self));
}

TEST_F(Files, AReadOnlyFileIsReplaceableAndKeepsItsAttributes) {
    const fs::path file = dir_ / L"VelmoraSetup.exe";
    write(file, "setup");
    const DWORD read_only_hidden = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), read_only_hidden));

    EXPECT_TRUE(replaceable_now(file));
    EXPECT_EQ(attributes_of(file) & (read_only_hidden | FILE_ATTRIBUTE_NORMAL), read_only_hidden);
    EXPECT_EQ(read(file), "setup");

    // clear_read_only takes away only that attribute and hands back the rest.
    auto cleared = clear_read_only(file);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(*cleared & read_only_hidden, read_only_hidden);
    EXPECT_EQ(attributes_of(file) & read_only_hidden, DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(clear_read_only(file), std::nullopt) << "nothing left to clear";
    restore_attributes(file, *cleared);
    EXPECT_EQ(attributes_of(file) & read_only_hidden, read_only_hidden);

    EXPECT_EQ(clear_read_only(dir_ / L"missing.exe"), std::nullopt);
}

TEST_F(Files, RemoveTreeClearsReadOnlyOnlyOnAFileWithNoOtherName) {
    // Outside the tree: the installed file, read-only, with a backup link
    // inside the tree that is not its last name.
    const fs::path installed = dir_ / L"kx-desktop.exe";
    write(installed, "installed");
    const fs::path work = dir_ / L".tmpAbC123";
    fs::create_directories(work / L"download");
    ASSERT_TRUE(CreateHardLinkW((work / L"previous.exe").c_str(), installed.c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW(installed.c_str(), FILE_ATTRIBUTE_READONLY));
    // Inside the tree: a read-only file whose only name is there.
    write(work / L"download" / L"seen.json", "{}");
    ASSERT_TRUE(SetFileAttributesW((work / L"download" / L"seen.json").c_str(), FILE_ATTRIBUTE_READONLY));

    remove_tree_best_effort(work);
    EXPECT_FALSE(fs::exists(work / L"download")) << "the read-only file with one name was deleted";
    EXPECT_TRUE(attributes_of(installed) & FILE_ATTRIBUTE_READONLY) << "the installed file's attribute changed";
    EXPECT_EQ(read(installed), "installed");

    // Once the link is its last name, the file goes with the tree.
    SetFileAttributesW(installed.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(installed.c_str()));
    SetFileAttributesW((work / L"previous.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    remove_tree_best_effort(work);
    EXPECT_FALSE(fs::exists(work));
}

}  // namespace
}  // namespace velmora::installer
