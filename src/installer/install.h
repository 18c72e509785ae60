// Installing and updating the application for the current user: the install
// folder (%LOCALAPPDATA%\Programs\Velmora), and install, which fetches the
// signed current release through the update client, checks it and the setup's
// own copy, backs up what it replaces as hard links, moves the release into
// place and registers it with Windows, rolling back when registration fails.
//
// Every run works in a fresh ".tmp" + six random letters/digits folder inside
// the install folder (the update client's state, the partial and staged
// download, the work copy of the setup, the backups) and deletes it whatever
// the outcome. install blocks for the length of the download and must run on
// the setup job's worker, never on the UI thread; it reports progress only
// through the shared SetupStatus and never sets 1.0 (the job does).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "installer/errors.h"
#include "installer/setup_status.h"

namespace velmora::installer {

// The setup's own version: also the lowest release version it installs.
inline constexpr std::string_view kSetupVersion = "0.1.5";

inline constexpr std::string_view kAppFileName = "kx-desktop.exe";
inline constexpr std::string_view kSetupFileName = "VelmoraSetup.exe";
// The platform key of this build's artefact.
inline constexpr std::string_view kPlatform = "windows-x86_64";

// Messages of the install procedure.
inline constexpr std::string_view kNoLocalAppData = "Нет папки LocalAppData";
inline constexpr std::string_view kNoUpdateAddress = "Сборка без адреса загрузки";
inline constexpr std::string_view kNoBuildForPlatform = "Для этой платформы пока нет сборки";
inline constexpr std::string_view kServerOlderThanSetup =
    "Версия сервера старее установщика. Повторите попытку позже.";
inline constexpr std::string_view kSelfCopyMismatch = "Не удалось проверить копию установщика.";
inline constexpr std::string_view kCloseAppToInstall = "Закройте Velmora и повторите установку.";

#ifdef _WIN32

// %LOCALAPPDATA%\Programs\Velmora, looked up afresh on every call.
Result<std::filesystem::path, InstallError> install_dir();

// kx-desktop.exe and VelmoraSetup.exe in the install folder.
std::filesystem::path app_path_in(const std::filesystem::path& install_dir);
std::filesystem::path setup_path_in(const std::filesystem::path& install_dir);

// The full path of this process's own executable, as the system reports it.
Result<std::filesystem::path, InstallError> running_executable();

// Faults for tests, at the places where the system offers no way to make a
// step fail on purpose. Production passes none.
struct InstallFaults {
    // Called just before the staged release is moved over the application,
    // where a user could have started the application since the check that
    // it can be replaced.
    std::function<void()> before_swap;
    // Asked before each value of the uninstall entry is written (by name); an
    // error returned is taken as that write's failure.
    std::function<std::optional<InstallError>(std::string_view value_name)> value_write;
    // Asked before the shortcuts are created; an error returned is taken as
    // the failure of update_shortcuts.
    std::function<std::optional<InstallError>()> shortcut_create;
};

// Installs the current release, or updates the installed copy. desktop_shortcut
// is the user's choice of a desktop link.
Result<void, InstallError> install(bool desktop_shortcut, SetupStatusRef status);
Result<void, InstallError> install(bool desktop_shortcut, SetupStatusRef status, const InstallFaults& faults);

// Parts shared with uninstall.

// A random version-4 UUID from the system's cryptographic source, 36
// characters, lower-case hexadecimal digits (8-4-4-4-12).
Result<std::string, InstallError> random_uuid_v4();

#endif

}  // namespace velmora::installer
