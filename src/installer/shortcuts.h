// The application's shortcut "Velmora.lnk" in the Start menu's Programs folder
// of the current user and, when asked, on the desktop: created at the end of
// an installation, removed by a rollback and by uninstall.
//
// update_shortcuts runs on the job's worker thread and initialises COM there
// (apartment-threaded) for the length of one call; every COM object is made,
// used and released on that thread. No state outlives a call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/errors.h"

namespace velmora::installer {

enum class ShortcutMode : std::uint8_t { Create = 0, Remove = 1 };

inline constexpr std::string_view kShortcutFileName = "Velmora.lnk";

// The folders to handle, in order: the Start menu's Programs folder below the
// roaming application data folder, then the desktop when one is given. No
// roaming folder: the message "Нет папки AppData".
Result<std::vector<std::filesystem::path>, InstallError> shortcut_folders(
    const std::optional<std::filesystem::path>& roaming_app_data,
    const std::optional<std::filesystem::path>& desktop);

#ifdef _WIN32
// Create: writes a link to the executable (working folder: its parent) in
// each folder that has none yet, making missing folders; an existing link is
// left as it is, whatever it points to. Remove: deletes each link whose
// target is the executable (ASCII letters compared without regard to case)
// and keeps links to anything else. Stops at the first error.
Result<void, InstallError> update_shortcuts(const std::filesystem::path& executable, bool desktop,
                                            ShortcutMode mode);

// The same for the given folders (update_shortcuts without the folder look-up).
Result<void, InstallError> update_shortcuts_in(const std::vector<std::filesystem::path>& folders,
                                               const std::filesystem::path& executable, ShortcutMode mode);
#endif

}  // namespace velmora::installer
