// sha256_file: the size and SHA-256 of a file, read in 64 KiB chunks through
// one heap buffer. The library's only file access.
//
// The file is opened sharing read, write and delete access with other
// handles (on Windows), so a file that another program holds open can still
// be checked. Blocks the calling thread while it reads; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "base/result.h"

namespace velmora::release {

struct FileDigest {
    std::uint64_t size = 0;  // bytes actually read
    std::string sha256;      // 64 lower-case hexadecimal digits

    friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// The operating system's error on failure (a Win32 code on Windows, errno
// elsewhere, both in std::system_category; os_error_text shows it).
Result<FileDigest, std::error_code> sha256_file(const std::filesystem::path& path);

// SHA-256 of bytes in memory, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace velmora::release
