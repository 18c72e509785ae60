/*
 * Builds the list of shortcut folders from folder paths the caller has already looked up. Nothing
 * here touches the file system or COM, and a missing desktop simply leaves that entry out.
 */
#include "installer/shortcuts.h"

namespace velmora::installer {

Result<std::vector<std::filesystem::path>, InstallError> shortcut_folders(
    const std::optional<std::filesystem::path>& roaming_app_data,
    const std::optional<std::filesystem::path>& desktop) {
    if (!roaming_app_data)
        return fail(InstallError::message("Нет папки AppData"));
    std::vector<std::filesystem::path> folders;
    folders.push_back(*roaming_app_data / "Microsoft" / "Windows" / "Start Menu" / "Programs");
    if (desktop)
        folders.push_back(*desktop);
    return folders;
}

}  // namespace velmora::installer
