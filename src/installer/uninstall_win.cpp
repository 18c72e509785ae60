/*
 * Uninstall runs as a strict sequence: it finds the install folder, refuses unless both the
 * registry's install location and this process's own executable match that folder, then deletes
 * the application, removes shortcuts and a matching autostart value, parks its own executable in
 * the temp folder, deletes the uninstall key and tries to remove the folder. Progress goes through
 * SetupStatus::step at 0.30, 0.60 and 0.90. Each failure returns at once, and steps already taken
 * stay done. Only the key deletion is rolled back, by renaming the parked file back.
 */
#include "installer/uninstall.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/win/utf16.h"
#include "installer/files_win.h"
#include "installer/install.h"
#include "installer/paths.h"
#include "installer/registry_win.h"
#include "installer/shortcuts.h"

namespace velmora::installer {

namespace fs = std::filesystem;

namespace {

// Both identity checks return this same message.
InstallError refused() { return InstallError::message(std::string(kRunUninstallFromSettings)); }

// GetTempPathW returns the length without the terminator when the path fits, or the size it needs,
// terminator included, when it does not. For example, with 261 slots and a path needing 300, n is
// 300, so the buffer grows to 301 and the second call returns 299.
Result<fs::path, InstallError> temp_dir() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
            return fail(InstallError::os(static_cast<int>(GetLastError())));
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(std::move(buffer));
        }
        buffer.resize(n + 1);
    }
}

// Deletes the autostart value when it is the quoted application path; a Run
// key that cannot be opened is no failure.
Result<void, InstallError> remove_matching_autostart(const fs::path& app) {
    auto run = open_reg_key(HKEY_CURRENT_USER, kRunKeyPath, kRunKeyRights);
    if (!run.has_value())
        return {};
    // Only a value equal to the quoted application path is deleted; a value of that name pointing
    // anywhere else is left alone.
    if (equals_quoted_path(query_reg_string(run.value().get(), kAutostartValueName), app))
        return remove_autostart_value(run.value().get());
    return {};
}

}  // namespace

Result<void, InstallError> uninstall(SetupStatusRef status) {
    auto dir = install_dir();
    if (!dir.has_value())
        return fail(std::move(dir).error());
    const fs::path install_folder = std::move(dir).value();
    const fs::path app = app_path_in(install_folder);
    const fs::path setup = setup_path_in(install_folder);

    std::string location;
    {
        // The key is only read inside this block, and only its string is kept.
        auto key = open_reg_key(HKEY_CURRENT_USER, kUninstallKeyPath, kUninstallKeyReadRights);
        if (!key.has_value())
            return fail(std::move(key).error());
        auto read = query_reg_string(key.value().get(), kInstallLocation);
        if (!read.has_value())
            return fail(std::move(read).error());
        location = std::move(read).value();
    }
    // The registry stores UTF-8, so the location is converted before it is compared with the
    // resolved folder.
    if (!same_path(fs::path(utf8_to_utf16(location)), install_folder))
        return fail(refused());

    auto running = running_executable();
    if (!running.has_value())
        return fail(std::move(running).error());
    // A copy of the setup started from anywhere but the install folder is refused.
    if (!same_path(running.value(), setup))
        return fail(refused());

    SetupStatus::step(*status, 0.30f, "Удаляем файлы приложения");
    // This runs before anything else is changed, so when the application is running and its file
    // cannot be deleted, the user only has to close it and retry.
    if (!DeleteFileW(app.c_str())) {
        // Already gone is fine.
        if (!is_not_found_error(GetLastError()))
            return fail(InstallError::message(std::string(kCloseAppToUninstall)));
    }

    SetupStatus::step(*status, 0.60f, "Убираем ярлыки и автозапуск");
    VELMORA_TRY(update_shortcuts(app, true, ShortcutMode::Remove));
    VELMORA_TRY(remove_matching_autostart(app));

    SetupStatus::step(*status, 0.90f, "Обновляем список приложений");
    // A fresh UUID gives each parked file a name that no earlier uninstall has used.
    auto uuid = random_uuid_v4();
    if (!uuid.has_value())
        return fail(std::move(uuid).error());
    auto temp = temp_dir();
    if (!temp.has_value())
        return fail(std::move(temp).error());
    const fs::path parked = temp.value() / utf8_to_utf16("Velmora-" + uuid.value() + ".tmp");

    // A plain rename (no copy): the setup keeps running from the moved file.
    if (!MoveFileExW(setup.c_str(), parked.c_str(), 0))
        return fail(InstallError::os(static_cast<int>(GetLastError())));

    // If the key cannot be deleted, the setup is moved back so that the entry still names an
    // existing file. If moving it back fails, that OS error is returned instead of the key error.
    if (auto deleted = delete_uninstall_key(HKEY_CURRENT_USER); !deleted.has_value()) {
        if (!MoveFileExW(parked.c_str(), setup.c_str(), 0))
            return fail(InstallError::os(static_cast<int>(GetLastError())));
        return fail(std::move(deleted).error());
    }

    DeleteFileW(parked.c_str());               // fails while this process runs from it
    RemoveDirectoryW(install_folder.c_str());  // only when nothing else is left
    // Success is reported whatever the two cleanup calls above returned.
    return {};
}

}  // namespace velmora::installer
