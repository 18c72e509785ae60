// The few file operations of the update client that the standard library
// cannot do: writing with a flush to disk, renaming a file over its target
// while it is still open, appending to an existing file without creating it,
// deleting with the operating system's own error, and listing a folder past
// an entry that cannot be read. Internal to the updater; state.h and
// download.h are the public faces.
//
// Errors are std::error_code values of the system category (errno on Linux,
// Win32 codes on Windows), so os_error_text gives "<message> (os error N)".
// An OutFile is owned by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/result.h"

namespace velmora::updater::detail {

using OsResult = Result<void, std::error_code>;

// A file open for writing; closed when it goes out of scope.
class OutFile {
public:
    // Creates the file or truncates the existing one.
    static Result<OutFile, std::error_code> create_truncate(const std::filesystem::path& path);
    // Opens an existing file and writes after its end; a missing file fails.
    static Result<OutFile, std::error_code> open_append(const std::filesystem::path& path);

    // Takes over an open handle (a file descriptor, or a Win32 HANDLE).
    static OutFile from_handle(std::intptr_t handle, std::filesystem::path path);

    OutFile(OutFile&& other) noexcept;
    OutFile& operator=(OutFile&& other) noexcept;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();

    OsResult write_all(std::span<const std::byte> bytes);
    // Data and metadata reach the disk.
    OsResult sync();
    // Moves this file over `target` (replacing it) while it is still open.
    OsResult rename_over(const std::filesystem::path& target);
    void close();

private:
    OutFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::filesystem::path path_;
};

// An entry of a listing: its path, or the error of a read that failed.
using ListedEntry = Result<std::filesystem::path, std::error_code>;

// The entries of one folder, read one at a time; closed when it goes out of
// scope. std::filesystem's listing ends for good at the first entry that the
// system fails to read; this one reports the failed read and the next call
// reads on.
class FolderListing {
public:
    static Result<FolderListing, std::error_code> open(const std::filesystem::path& folder);

    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    // The next entry's path (never "." or ".."), the error of a read that
    // failed, or nothing at the end.
    std::optional<ListedEntry> next();

private:
    FolderListing(std::intptr_t handle, std::filesystem::path folder) : handle_(handle), folder_(std::move(folder)) {}
    void close();
    std::intptr_t handle_ = -1;  // a DIR*, or a Win32 find handle; -1: none
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> first_;  // Windows: the entry that came with the open
    bool at_end_ = false;
};

// The whole content of a file.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Renames a closed file, replacing a file of the target's name.
OsResult rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the folder and every missing parent; an existing folder is fine.
OsResult create_directories(const std::filesystem::path& path);

// Deletes one file; a missing file is an error here (kind not-found).
OsResult remove_file(const std::filesystem::path& path);
bool is_not_found(const std::error_code& ec);

// The file name of a path as UTF-8 text; whatever does not convert becomes
// U+FFFD. Empty when the path has no file name.
std::string lenient_file_name(const std::filesystem::path& path);
// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

// The operating system's id of this process.
std::uint32_t current_process_id();

}  // namespace velmora::updater::detail
