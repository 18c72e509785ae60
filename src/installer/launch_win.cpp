#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

#include "installer/install.h"
#include "installer/uninstall.h"

namespace velmora::installer {

Result<void, InstallError> launch_app() {
    auto dir = install_dir();
    if (!dir.has_value())
        return fail(std::move(dir).error());
    const std::filesystem::path app = app_path_in(dir.value());

    // The quoted path as the whole command line: the program's own name and
    // no arguments, whatever blanks the path holds.
    std::wstring command_line = L"\"" + app.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(app.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return fail(InstallError::os(static_cast<int>(GetLastError())));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace velmora::installer
