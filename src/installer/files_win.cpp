#include "installer/files_win.h"

#include <windows.h>

#include <vector>

#include "base/win/unique_handle.h"

namespace velmora::installer {

namespace fs = std::filesystem;

namespace {

// Attributes 0 would mean "leave them as they are" to the system.
DWORD settable(DWORD attributes) { return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL; }

bool set_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay unchanged
    basic.FileAttributes = settable(attributes);
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// How many names the file has; 0 when that cannot be read.
DWORD link_count(const fs::path& path) {
    UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.is_valid() || !GetFileInformationByHandle(file.get(), &info))
        return 0;
    return info.nNumberOfLinks;
}

// DeleteFileW, and when only the read-only attribute of a file with no other
// name stands in the way, once more without it.
bool delete_file_best_effort(const fs::path& path) {
    if (DeleteFileW(path.c_str()))
        return true;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) || link_count(path) != 1)
        return false;
    if (!SetFileAttributesW(path.c_str(), settable(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})))
        return false;
    if (DeleteFileW(path.c_str()))
        return true;
    SetFileAttributesW(path.c_str(), attributes);  // still there: as it was
    return false;
}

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

bool is_not_found_error(std::uint32_t error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

bool replaceable_now(const std::filesystem::path& path) {
    // Full sharing, so that this open itself disturbs nobody; it fails with a
    // sharing violation when a holder did not allow deletion. The link itself,
    // not what it points to, is what a rename would replace.
    UniqueFile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.is_valid())
        return is_not_found_error(GetLastError());
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
        return false;
    // The delete disposition is refused for a read-only file whatever else
    // holds it: take the attribute away for the question, and give it back.
    const DWORD attributes = basic.FileAttributes;
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only && !set_attributes(file.get(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return false;
    // A running image can be opened and even renamed, but the system refuses
    // to mark any link of it for deletion, and so refuses to replace it too.
    // The mark is taken back at once: nothing may run between the two calls,
    // since closing the handle with the mark set would delete the file.
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool replaceable =
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
    if (replaceable) {
        disposition.DeleteFile = FALSE;
        if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
            SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
    if (read_only)
        set_attributes(file.get(), attributes);
    return replaceable;
}

std::optional<std::uint32_t> clear_read_only(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return std::nullopt;
    if (!SetFileAttributesW(path.c_str(), settable(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})))
        return std::nullopt;
    return attributes;
}

void restore_attributes(const std::filesystem::path& path, std::uint32_t attributes) {
    SetFileAttributesW(path.c_str(), settable(attributes));
}

void remove_tree_best_effort(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        DWORD attributes = GetFileAttributesW(entry.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            remove_tree_best_effort(entry);
        else if (!delete_file_best_effort(entry) && attributes != INVALID_FILE_ATTRIBUTES &&
                 (attributes & FILE_ATTRIBUTE_DIRECTORY))
            RemoveDirectoryW(entry.c_str());  // a link to a folder: only the link goes
    }
    RemoveDirectoryW(dir.c_str());
}

}  // namespace velmora::installer
