// Where the user's known folders are, from SHGetKnownFolderPath: a path or
// none, never an error (the callers choose what a missing folder means).
// Any thread.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace velmora::installer {

// Only S_OK counts; the system's buffer is freed on every path.
std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id);

std::optional<std::filesystem::path> local_app_data_dir();    // FOLDERID_LocalAppData
std::optional<std::filesystem::path> roaming_app_data_dir();  // FOLDERID_RoamingAppData
std::optional<std::filesystem::path> desktop_dir();           // FOLDERID_Desktop

}  // namespace velmora::installer
