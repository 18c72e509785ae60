// POSIX side of file_ops.h; the Windows side is file_ops_win.cpp.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/utf8.h"
#include "updater/file_ops.h"

namespace velmora::updater::detail {
namespace {

// Reads errno as it stands, so each caller takes it right after the failing call, before a close
// or anything else can overwrite it.
std::error_code last_error() { return std::error_code(errno, std::system_category()); }

Result<OutFile, std::error_code> open_with(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        // EINTR means a signal interrupted the open, so it is retried; O_CLOEXEC keeps the
        // descriptor out of programs this process starts, and 0666 is reduced by the umask when
        // the file is created.
        fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(last_error());
    // The descriptor is handed to OutFile, which closes it from then on.
    return OutFile::from_handle(fd, path);
}

}  // namespace

Result<OutFile, std::error_code> OutFile::create_truncate(const std::filesystem::path& path) {
    return open_with(path, O_CREAT | O_TRUNC);
}

Result<OutFile, std::error_code> OutFile::open_append(const std::filesystem::path& path) {
    // Without O_CREAT a missing file fails with ENOENT, and O_APPEND makes every write land at the
    // current end of the file.
    return open_with(path, O_APPEND);
}

OsResult OutFile::write_all(std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked; e.g. with 10000 left and 4096 written, p moves on
        // 4096 and the next call asks for 5904.
        ssize_t n = ::write(static_cast<int>(handle_), p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(last_error());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

OsResult OutFile::sync() {
    if (::fsync(static_cast<int>(handle_)) != 0)
        return fail(last_error());
    return {};
}

OsResult OutFile::rename_over(const std::filesystem::path& target) {
    // rename replaces the target in one step; the descriptor stays open and valid, and path_
    // follows so a later rename starts from the new name.
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return fail(last_error());
    path_ = target;
    return {};
}

void OutFile::close() {
    // handle_ is set to -1 before the descriptor is closed, so a second close, or the destructor
    // after an explicit close, does nothing.
    if (handle_ >= 0)
        ::close(static_cast<int>(std::exchange(handle_, -1)));
}

Result<FolderListing, std::error_code> FolderListing::open(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return fail(last_error());
    // The DIR* is kept as an integer handle; -1 marks a closed listing.
    return FolderListing(reinterpret_cast<std::intptr_t>(dir), folder);
}

void FolderListing::close() {
    if (handle_ != -1)
        ::closedir(reinterpret_cast<DIR*>(std::exchange(handle_, -1)));
}

std::optional<ListedEntry> FolderListing::next() {
    // Once the end has been seen, later calls return nothing without calling readdir again.
    if (handle_ == -1 || at_end_)
        return std::nullopt;
    for (;;) {
        // readdir tells the end from a failure only through errno.
        errno = 0;
        const dirent* entry = ::readdir(reinterpret_cast<DIR*>(handle_));
        if (entry == nullptr) {
            if (errno != 0)
                return ListedEntry(fail(last_error()));
            at_end_ = true;
            return std::nullopt;
        }
        const std::string_view name = entry->d_name;
        // "." and ".." are skipped by looping on to the next entry.
        if (name != "." && name != "..")
            return ListedEntry(folder_ / name);
    }
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(last_error());
    std::string out;
    char buffer[16384];
    for (;;) {
        // Reads in 16384-byte chunks until read returns 0 at end of file; e.g. a 40000-byte file
        // read in full chunks arrives as 16384, 16384 and 7232, then 0 ends the loop.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::error_code ec = last_error();
            ::close(fd);
            return fail(ec);
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

OsResult rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail(last_error());
    return {};
}

OsResult create_directories(const std::filesystem::path& path) {
    // The empty path is the current folder, which exists; the standard
    // library would call it an invalid argument.
    if (path.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        return fail(ec);
    return {};
}

OsResult remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0)
        return fail(last_error());
    return {};
}

bool is_not_found(const std::error_code& ec) {
    // std::filesystem calls may report errors in the generic category, so ENOENT counts from
    // either category.
    return ec.value() == ENOENT &&
           (ec.category() == std::system_category() || ec.category() == std::generic_category());
}

std::string lenient_file_name(const std::filesystem::path& path) { return utf8_lossy(path.filename().native()); }

// The UTF-8 bytes become the native name as they are, with no conversion.
std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace velmora::updater::detail

#endif  // _WIN32
