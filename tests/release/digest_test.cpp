/*
 * Checks sha256_file, which hashes a file from disk and reports its byte count, against known
 * digests, against sha256_hex over the same bytes held in memory, and against the system error
 * codes it returns when a file cannot be opened or read. Each case runs in the DigestTest fixture,
 * which gives it a fresh folder named after the process id. Files are written through the
 * fixture's write helper before sha256_file is called. random_bytes supplies reproducible content
 * for the sweep of sizes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "base/os_error.h"
#include "release/digest.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velmora::release {
namespace {

namespace fs = std::filesystem;

// A folder of this process's own under the temporary folder, emptied before
// and after each case.
class DigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two test processes running at once from clearing each other's
        // folder, and remove_all first discards anything an earlier run left behind.
        dir_ = fs::temp_directory_path() / ("velmora-release-digest-" + std::to_string(process_id()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The error_code overload keeps a failure to delete from throwing out of TearDown and
        // masking the case's own result.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static long process_id() {
#ifdef _WIN32
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(getpid());
#endif
    }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& content) {
        fs::path path = dir_ / name;
        // Binary mode keeps the bytes exactly as given, and the stream is closed when out leaves
        // scope, so the file is complete before the caller hashes it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }
    fs::path dir_;
};

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    // Seeding with the size makes each size's content different, yet the same on every run, so a
    // failing size can be reproduced.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

TEST_F(DigestTest, EmptyFileIsTheDigestOfNothing) {
    auto d = sha256_file(write("empty", {}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d.value().size, 0u);
    EXPECT_EQ(d.value().sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(DigestTest, KnownContent) {
    std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    auto d = sha256_file(write("abc", abc));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d.value(), (FileDigest{3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
    // FIPS 180-4 example: one million "a".
    auto million = sha256_file(write("million", std::vector<std::uint8_t>(1000000, 'a')));
    ASSERT_TRUE(million.has_value());
    EXPECT_EQ(million.value().sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(DigestTest, SizesAroundTheChunkBoundaryAgreeWithTheInMemoryDigest) {
    // Sizes just below, at and above 65536, then twice it and about three times it, cover a read
    // that ends mid-chunk, on a chunk edge, or after several chunks.
    for (std::size_t size : {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                             std::size_t{131072}, std::size_t{200000}}) {
        auto content = random_bytes(size, static_cast<unsigned>(size));
        std::string name = "f";
        name += std::to_string(size);
        auto d = sha256_file(write(name, content));
        ASSERT_TRUE(d.has_value()) << size;
        EXPECT_EQ(d.value().size, size);
        EXPECT_EQ(d.value().sha256, sha256_hex(content)) << size;
        // A SHA-256 digest is 32 bytes, which is 64 hex digits.
        EXPECT_EQ(d.value().sha256.size(), 64u);
    }
}

TEST_F(DigestTest, MissingFileGivesTheSystemsNotFoundError) {
    auto d = sha256_file(dir_ / "missing.exe");
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().category(), std::system_category());
    EXPECT_EQ(d.error().value(), 2);  // ENOENT, and ERROR_FILE_NOT_FOUND on Windows
    // The text from os_error_text must carry the numeric code in the form (os error N), not only
    // the message.
    EXPECT_NE(os_error_text(d.error()).find("(os error 2)"), std::string::npos) << os_error_text(d.error());

    // A missing parent folder gives a different code on Windows than a missing file does, while
    // POSIX reports ENOENT in both cases.
    auto in_missing_folder = sha256_file(dir_ / "no" / "such" / "file");
    ASSERT_FALSE(in_missing_folder.has_value());
#ifdef _WIN32
    EXPECT_EQ(in_missing_folder.error().value(), 3);  // ERROR_PATH_NOT_FOUND
#else
    EXPECT_EQ(in_missing_folder.error().value(), 2);
#endif
}

TEST_F(DigestTest, FolderIsAnError) {
    auto d = sha256_file(dir_);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().category(), std::system_category());
#ifdef _WIN32
    EXPECT_EQ(d.error().value(), 5);  // ERROR_ACCESS_DENIED when opening
#else
    EXPECT_EQ(d.error().value(), EISDIR);  // the first read fails
#endif
}

TEST_F(DigestTest, NonAsciiPath) {
    fs::path path = dir_ / fs::u8path("Велмора файл.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    auto d = sha256_file(path);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d.value().size, 3u);
}

TEST(Sha256Hex, InMemoryDigest) {
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(sha256_hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace velmora::release
