#include "installer/files_win.h"

#include <windows.h>

namespace velmora::installer {

namespace {

bool is_folder(const std::filesystem::path& dir) {
    DWORD attributes = GetFileAttributesW(dir.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// 0 on success, else the Win32 code of the first failure.
DWORD create_dir_all_code(const std::filesystem::path& dir) {
    if (CreateDirectoryW(dir.c_str(), nullptr))
        return 0;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
        return is_folder(dir) ? 0 : error;
    if (error != ERROR_PATH_NOT_FOUND)
        return error;
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir)
        return error;
    if (DWORD parent_error = create_dir_all_code(parent))
        return parent_error;
    if (CreateDirectoryW(dir.c_str(), nullptr))
        return 0;
    error = GetLastError();
    // Another process may have made it in the meantime.
    if (error == ERROR_ALREADY_EXISTS && is_folder(dir))
        return 0;
    return error;
}

}  // namespace

Result<void, InstallError> create_dir_all(const std::filesystem::path& dir) {
    // A trailing separator would make parent_path() return the folder itself.
    std::filesystem::path clean = dir;
    while (clean.has_relative_path() && !clean.has_filename())
        clean = clean.parent_path();
    if (DWORD error = create_dir_all_code(clean))
        return fail(InstallError::os(static_cast<int>(error)));
    return {};
}

bool file_info_readable(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace velmora::installer
