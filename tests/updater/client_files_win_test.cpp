// Windows file semantics of the update client: replacing a file that another
// handle holds open, and deletions that the system refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/win/unique_handle.h"
#include "client_support.h"
#include "release/manifest.h"
#include "updater/download.h"
#include "updater/state.h"

namespace velmora::updater::test {
namespace {

UniqueFile open_for_reading(const fs::path& path, DWORD share) {
    return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
}

std::string read_handle(HANDLE h) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    std::string out(4096, '\0');
    DWORD n = 0;
    ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
    out.resize(n);
    return out;
}

class WinFiles : public ServerTest {};

// With POSIX rename semantics (Windows 10 1709 and later, NTFS) a target
// that a reader holds open with delete sharing is replaced and the reader
// keeps the old file; where the system lacks them (Wine 8) the replace is
// refused. Either way the target is whole and no temporary file is left.
TEST_F(WinFiles, WriteAtomicOverATargetHeldOpenReplacesItOrLeavesItWhole) {
    const fs::path target = work_ / "seen.json";
    write_file(target, "old");
    UniqueFile reader = open_for_reading(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(reader.is_valid());
    auto replaced = write_atomic(target, "new bytes");
    EXPECT_EQ(read_handle(reader.get()), "old");
    reader.reset();
    if (replaced.has_value()) {
        EXPECT_EQ(read_file(target), "new bytes");
    } else {
        EXPECT_EQ(replaced.error().code.value(), ERROR_ACCESS_DENIED) << replaced.error().text();
        EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(listing(work_), (std::vector<std::string>{"app", "seen.json"}));
}

TEST_F(WinFiles, WriteAtomicRefusedByAReaderWithoutDeleteSharingLeavesTargetAndNoTemporary) {
    const fs::path target = work_ / "seen.json";
    write_file(target, "old");
    UniqueFile reader = open_for_reading(target, FILE_SHARE_READ);
    ASSERT_TRUE(reader.is_valid());
    auto written = write_atomic(target, "new bytes");
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().text().find("(os error "), std::string::npos) << written.error().text();
    reader.reset();
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(listing(work_), (std::vector<std::string>{"app", "seen.json"}));
}

TEST_F(WinFiles, RemoveIfExistsReportsAFileHeldOpenWithoutDeleteSharing) {
    const fs::path path = work_ / "held";
    write_file(path, "x");
    UniqueFile reader = open_for_reading(path, FILE_SHARE_READ);
    ASSERT_TRUE(reader.is_valid());
    auto removed = remove_if_exists(path);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().code.value(), ERROR_SHARING_VIOLATION) << removed.error().text();
    reader.reset();
    EXPECT_TRUE(remove_if_exists(path).has_value());
    EXPECT_FALSE(fs::exists(path));
}

class WinDownload : public ServerTest {
protected:
    UpdateCandidate candidate_for(std::string_view served, std::string_view claimed) {
        serve("app.bin", served);
        ManifestSpec m;
        m.artifacts = {ArtifactSpec{"windows-x86_64", "app.bin", claimed.size(), sha256_of(claimed)}};
        config_.update_url = update_url_ + name_ + "/";
        std::string text = manifest_json(m);
        auto manifest = release::parse_manifest(text);
        EXPECT_TRUE(manifest.has_value());
        return UpdateCandidate{manifest.value(), std::vector<std::uint8_t>(text.begin(), text.end()),
                               sign(text, key_.get()), manifest.value().artifacts[0], false};
    }
    fs::path partial_for(const UpdateCandidate& c) const {
        return config_.target_path.parent_path() / (".kx-desktop.exe." + c.artifact.sha256.substr(0, 16) + ".part");
    }
};

// A size or digest failure whose partial file cannot be deleted reports the
// deletion's failure instead, and the file stays.
TEST_F(WinDownload, FailedRemovalOfABadPartialFileIsIo) {
    const std::string bytes = pattern_bytes(5000);
    std::string claimed = bytes;
    claimed[0] ^= 1;
    UpdateCandidate c = candidate_for(bytes, claimed);
    write_file(partial_for(c), bytes);  // complete, but not what the manifest names
    {
        UniqueFile holder = open_for_reading(partial_for(c), FILE_SHARE_READ);
        ASSERT_TRUE(holder.is_valid());
        auto r = download_and_stage(config_, fetcher_, c, nullptr);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), UpdateError::Kind::Io) << r.error().debug();
    }
    EXPECT_EQ(read_file(partial_for(c)), bytes);

    // 416 while resuming, same story.
    UpdateCandidate good = candidate_for(bytes, bytes);
    write_file(partial_for(good), bytes.substr(0, 100));
    set_faults("{\"" + fault_path("app.bin") + "\": {\"status\": 416}}");
    {
        UniqueFile holder = open_for_reading(partial_for(good), FILE_SHARE_READ);
        ASSERT_TRUE(holder.is_valid());
        auto r = download_and_stage(config_, fetcher_, good, nullptr);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), UpdateError::Kind::Io) << r.error().debug();
    }
    EXPECT_EQ(read_file(partial_for(good)), bytes.substr(0, 100));
}

}  // namespace
}  // namespace velmora::updater::test
