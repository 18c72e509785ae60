// Removing the installed application (uninstall) and starting it (launch_app).
//
// uninstall insists on running as the installed VelmoraSetup.exe that the
// uninstall entry names; it deletes kx-desktop.exe, the shortcuts and an
// autostart value that points to the application, parks its own running file
// in the user's temporary folder as "Velmora-{uuid}.tmp", deletes the
// uninstall entry (moving its file back if that fails) and removes the
// install folder when nothing else is left in it. It blocks and must run on
// the setup job's worker; it reports only through the shared SetupStatus and
// sets no final value.
//
// launch_app starts the installed application without arguments and without
// waiting for it; it runs on the UI thread and keeps no handle.
#pragma once

#include <string_view>

#include "base/result.h"
#include "installer/errors.h"
#include "installer/setup_status.h"

namespace velmora::installer {

inline constexpr std::string_view kRunUninstallFromSettings =
    "Запустите удаление через раздел «Приложения» в параметрах Windows.";
inline constexpr std::string_view kCloseAppToUninstall = "Закройте Velmora и повторите удаление.";

#ifdef _WIN32
Result<void, InstallError> uninstall(SetupStatusRef status);

Result<void, InstallError> launch_app();
#endif

}  // namespace velmora::installer
