// Portable helpers of file_ops.h.
#include "updater/file_ops.h"

#include <utility>

namespace velmora::updater::detail {

// The owner part of OutFile is the same on every system; opening, writing,
// flushing and closing are in file_ops_posix.cpp and file_ops_win.cpp.
OutFile OutFile::from_handle(std::intptr_t handle, std::filesystem::path path) {
    return OutFile(handle, std::move(path));
}

OutFile::OutFile(OutFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutFile::~OutFile() { close(); }

// Likewise the owner part of FolderListing.
FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), folder_(std::move(other.folder_)), first_(std::move(other.first_)),
      at_end_(other.at_end_) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        folder_ = std::move(other.folder_);
        first_ = std::move(other.first_);
        at_end_ = other.at_end_;
    }
    return *this;
}

FolderListing::~FolderListing() { close(); }

}  // namespace velmora::updater::detail
