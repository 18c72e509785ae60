// File-system steps of the engine on the Win32 API, so that a failure keeps
// the system's own error code. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "installer/errors.h"

namespace velmora::installer {

// The folder and every missing parent; an existing folder is fine.
Result<void, InstallError> create_dir_all(const std::filesystem::path& dir);

// True when the file's information can be read (any failure counts as absent).
bool file_info_readable(const std::filesystem::path& path);

// File not found, path not found, invalid drive, bad network path, bad
// network name: there is nothing at the path.
bool is_not_found_error(std::uint32_t error);

// Whether the name could be deleted or replaced by a rename right now, as far
// as other programs are concerned: false while a running program has the file
// (or another link of it) mapped as its image, or another program holds it
// open without delete sharing. A missing file is replaceable; a read-only
// attribute does not count (the engine clears it before replacing). The file
// is left as it was found.
bool replaceable_now(const std::filesystem::path& path);

// Clears the read-only attribute, which every link of the file shares. Gives
// back the attributes the file had when it had to clear it, else none (not
// read-only, or the attributes could not be read or changed).
std::optional<std::uint32_t> clear_read_only(const std::filesystem::path& path);

// Gives the file the attributes that clear_read_only returned; best effort.
void restore_attributes(const std::filesystem::path& path, std::uint32_t attributes);

// Deletes everything it can below the folder and then the folder; an entry
// that cannot be deleted (a link of a program that is running) does not keep
// the others. A read-only file is made writable only when it is the file's
// last link: the attribute belongs to the file, so clearing it through a
// backup link would change the installed file too.
void remove_tree_best_effort(const std::filesystem::path& dir);

}  // namespace velmora::installer
