// Internal to the release library: the streaming SHA-256 behind sha256_file,
// shared by its POSIX and Windows file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>

#include "base/result.h"
#include "release/digest.h"

namespace velmora::release::detail {

// Size of the one read buffer.
inline constexpr std::size_t kDigestChunk = 64 * 1024;

// Calls `read` with one zero-filled heap buffer of kDigestChunk bytes until
// it gives 0 bytes or an error, hashing what it gives.
using ChunkReader = std::function<Result<std::size_t, std::error_code>(std::span<std::uint8_t> buffer)>;
Result<FileDigest, std::error_code> sha256_chunks(const ChunkReader& read);

}  // namespace velmora::release::detail
