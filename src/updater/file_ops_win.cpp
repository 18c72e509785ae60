// Windows side of file_ops.h.
#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/win/unique_handle.h"
#include "base/win/utf16.h"
#include "updater/file_ops.h"

namespace velmora::updater::detail {
namespace {

// GetLastError must be read right after the failing call, since CloseHandle and other calls can
// replace it.
std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// FileRenameInfoEx (Windows 10 1709); the mingw-w64 headers declare it only
// for _WIN32_WINNT 0x0A000002 and later, while we target Windows 10 as a whole.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// DELETE access lets the open file be renamed through its own handle; the
// share modes let readers and the rename of others see it meanwhile.
Result<OutFile, std::error_code> open_with(const std::filesystem::path& path, DWORD disposition) {
    // Without FILE_SHARE_WRITE, no other handle can open the file for writing while this one is
    // open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(last_error());
    return OutFile::from_handle(reinterpret_cast<std::intptr_t>(h), path);
}

// Renames the file behind an open handle (opened with DELETE access) over
// `target`. POSIX semantics first (Windows 10 1709 and later): the target is
// replaced even while other handles hold it open with delete sharing, which
// a classic replace refuses; then the classic rename by handle; then, for
// file systems that rename by name only, MoveFileEx.
bool rename_by_handle(HANDLE h, const std::filesystem::path& from, const std::filesystem::path& target, DWORD& error) {
    std::error_code ec;
    // With RootDirectory null the rename info takes a full path, so a relative target is made
    // absolute against the current folder first.
    std::filesystem::path full = std::filesystem::absolute(target, ec);
    if (ec) {
        error = static_cast<DWORD>(ec.value());
        return false;
    }
    const std::wstring& name = full.native();
    // The buffer holds the structure followed by the name's UTF-16 units; FileNameLength is in
    // bytes and no terminating null is copied.
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));

    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    if (SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())))
        return true;
    error = GetLastError();
    // Only errors saying the class or flag is not supported fall through to the next method; any
    // other error, such as denied access, ends the rename.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED)
        return false;

    // Second try: the classic rename class, told to replace an existing target, with the extended
    // flags of the first try cleared.
    info->Flags = 0;
    info->ReplaceIfExists = TRUE;
    if (SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return true;
    error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED)
        return false;

    // Our own handle shares delete access, so the move by name is allowed.
    if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // All three methods failed; error holds the code of the last one.
    error = GetLastError();
    return false;
}

}  // namespace

Result<OutFile, std::error_code> OutFile::create_truncate(const std::filesystem::path& path) {
    return open_with(path, CREATE_ALWAYS);
}

Result<OutFile, std::error_code> OutFile::open_append(const std::filesystem::path& path) {
    // OPEN_EXISTING makes a missing file fail; the pointer is then moved to the end once, so
    // writes continue from where the file ended at open time.
    auto file = open_with(path, OPEN_EXISTING);
    if (!file.has_value())
        return file;
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(as_handle(file.value().handle_), zero, nullptr, FILE_END))
        return fail(last_error());
    return file;
}

OsResult OutFile::write_all(std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile takes a DWORD count, so each call asks for at most 0x40000000 bytes; e.g. with
        // 0x50000000 left, the first call asks for 0x40000000 and, if all is written, the next for
        // 0x10000000.
        DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), p, chunk, &written, nullptr))
            return fail(last_error());
        // Advances by what WriteFile reports, so a short write is continued on the next pass.
        p += written;
        left -= written;
    }
    return {};
}

OsResult OutFile::sync() {
    if (!FlushFileBuffers(as_handle(handle_)))
        return fail(last_error());
    return {};
}

OsResult OutFile::rename_over(const std::filesystem::path& target) {
    DWORD error = 0;
    // path_ is only the source name for the MoveFileEx fallback; the other two tries rename
    // through the handle itself.
    if (!rename_by_handle(as_handle(handle_), path_, target, error))
        return fail(std::error_code(static_cast<int>(error), std::system_category()));
    path_ = target;
    return {};
}

void OutFile::close() {
    // handle_ is reset before CloseHandle, so closing twice does nothing.
    if (handle_ != -1)
        CloseHandle(as_handle(std::exchange(handle_, -1)));
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    // Read, write and delete sharing let other handles write, rename or delete the file while it
    // is being read.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(last_error());
    std::string out;
    char buffer[16384];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            std::error_code ec = last_error();
            CloseHandle(h);
            return fail(ec);
        }
        // ReadFile reports success with 0 bytes read at the end of the file.
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    CloseHandle(h);
    return out;
}

OsResult rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // DELETE access is what a rename through the handle needs; the wide share modes let the open
    // succeed while others hold the file, and UniqueFile closes the handle on every return.
    UniqueFile file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.is_valid())
        return fail(last_error());
    DWORD error = 0;
    if (!rename_by_handle(file.get(), from, to, error))
        return fail(std::error_code(static_cast<int>(error), std::system_category()));
    return {};
}

OsResult create_directories(const std::filesystem::path& path) {
    // As on POSIX, the empty path is the current folder and counts as made.
    if (path.empty())
        return {};
    DWORD attributes = GetFileAttributesW(path.c_str());
    // An existing folder is success; an existing plain file falls through, and CreateDirectoryW
    // then fails on it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        auto made = detail::create_directories(parent);
        if (!made.has_value())
            return made;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        DWORD code = GetLastError();
        attributes = GetFileAttributesW(path.c_str());
        // ERROR_ALREADY_EXISTS with a folder in place means another thread or process made it in
        // between, which counts as success.
        if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {};
        return fail(std::error_code(static_cast<int>(code), std::system_category()));
    }
    return {};
}

namespace {

bool is_dot_or_dot_dot(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

}  // namespace

Result<FolderListing, std::error_code> FolderListing::open(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW data{};
    // The "*" pattern matches every entry; unlike readdir, the first entry arrives with this call
    // and is held in first_ for next.
    HANDLE h = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    FolderListing listing(-1, folder);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder without a single entry (a drive's root can be one) is empty, not missing.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return fail(last_error());
        // The listing has no handle, and at_end_ makes next return nothing at once.
        listing.at_end_ = true;
        return listing;
    }
    listing.handle_ = reinterpret_cast<std::intptr_t>(h);
    // A first entry of "." or ".." is not kept, and next then starts with FindNextFileW.
    if (!is_dot_or_dot_dot(data.cFileName))
        listing.first_ = folder / data.cFileName;
    return listing;
}

void FolderListing::close() {
    if (handle_ != -1)
        FindClose(as_handle(std::exchange(handle_, -1)));
}

std::optional<ListedEntry> FolderListing::next() {
    // The entry from open is returned once, before any FindNextFileW call.
    if (first_) {
        std::filesystem::path entry = std::move(*first_);
        first_.reset();
        return ListedEntry(std::move(entry));
    }
    if (handle_ == -1 || at_end_)
        return std::nullopt;
    for (;;) {
        WIN32_FIND_DATAW data{};
        if (!FindNextFileW(as_handle(handle_), &data)) {
            if (GetLastError() != ERROR_NO_MORE_FILES)
                return ListedEntry(fail(last_error()));
            at_end_ = true;
            return std::nullopt;
        }
        if (!is_dot_or_dot_dot(data.cFileName))
            return ListedEntry(folder_ / data.cFileName);
    }
}

OsResult remove_file(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str()))
        return fail(last_error());
    return {};
}

bool is_not_found(const std::error_code& ec) {
    if (ec.category() == std::system_category())
        return ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND;
    // Codes of other categories, such as those std::filesystem may give, are compared by
    // equivalence with no_such_file_or_directory.
    return ec == std::errc::no_such_file_or_directory;
}

std::string lenient_file_name(const std::filesystem::path& path) {
    return utf16_to_utf8_lossy(path.filename().native());
}

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(utf8_to_utf16(text)); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

}  // namespace velmora::updater::detail
