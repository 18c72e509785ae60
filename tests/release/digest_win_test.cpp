#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "base/win/unique_handle.h"
#include "release/digest.h"

namespace velmora::release {
namespace {

namespace fs = std::filesystem;

fs::path test_file(const wchar_t* name) {
    fs::path dir = fs::temp_directory_path() / (L"velmora-release-digest-win-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir / name;
}

// A download still open for writing (with read sharing) must be readable.
TEST(DigestWin, ReadsAFileThatAnotherHandleHoldsOpenForWriting) {
    fs::path path = test_file(L"partial.exe");
    UniqueFile writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.is_valid());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "abc", 3, &written, nullptr));
    auto d = sha256_file(path);
    ASSERT_TRUE(d.has_value()) << d.error().value();
    EXPECT_EQ(d.value(), (FileDigest{3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
    writer.reset();
    fs::remove_all(path.parent_path());
}

// A handle that may delete or rename the file (an installer moving it into
// place, a scanner) must not keep it from being checked.
TEST(DigestWin, ReadsAFileThatAnotherHandleMayDelete) {
    fs::path path = test_file(L"moving.exe");
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    UniqueFile mover(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(mover.is_valid());
    auto d = sha256_file(path);
    ASSERT_TRUE(d.has_value()) << d.error().value();
    EXPECT_EQ(d.value().size, 3u);
    mover.reset();
    fs::remove_all(path.parent_path());
}

// A handle that shares nothing makes opening fail with the system's error.
TEST(DigestWin, SharingViolationIsTheSystemsError) {
    fs::path path = test_file(L"locked.exe");
    UniqueFile locker(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locker.is_valid());
    auto d = sha256_file(path);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().value(), ERROR_SHARING_VIOLATION);
    locker.reset();
    fs::remove_all(path.parent_path());
}

}  // namespace
}  // namespace velmora::release
