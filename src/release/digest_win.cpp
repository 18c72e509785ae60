#include "release/digest.h"

#include <windows.h>

#include "base/win/unique_handle.h"
#include "release/digest_stream.h"

namespace velmora::release {

Result<FileDigest, std::error_code> sha256_file(const std::filesystem::path& path) {
    // Other handles may read, write, rename or delete the file meanwhile: a
    // download or an antivirus scanner holding it must not make the check fail.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.is_valid())
        return fail(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    return detail::sha256_chunks([&](std::span<std::uint8_t> buffer) -> Result<std::size_t, std::error_code> {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return fail(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        return static_cast<std::size_t>(read);
    });
}

}  // namespace velmora::release
