// File-system steps of the engine on the Win32 API, so that a failure keeps
// the system's own error code. Any thread.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "installer/errors.h"

namespace velmora::installer {

// The folder and every missing parent; an existing folder is fine.
Result<void, InstallError> create_dir_all(const std::filesystem::path& dir);

// True when the file's information can be read (any failure counts as absent).
bool file_info_readable(const std::filesystem::path& path);

}  // namespace velmora::installer
