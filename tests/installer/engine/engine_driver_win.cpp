// Runs one procedure of the installation engine the way the setup job does,
// so that the end-to-end tests can start it from any place (the build tree,
// a downloads folder, the installed VelmoraSetup.exe) as a process of its own:
//
//   engine_driver install [--desktop] [--fail-value NAME] [--fail-shortcuts [--hold-app]]
//                         [--hold-app-before-swap] --out FILE
//   engine_driver uninstall --out FILE
//   engine_driver launch --out FILE
//   engine_driver wait
//
// --fail-value and --fail-shortcuts make registration fail there; with
// --hold-app the new kx-desktop.exe is also held open from that moment on, as
// a program that had started it would, so the rollback cannot delete it.
// --hold-app-before-swap holds the installed kx-desktop.exe open from just
// before the swap on, as if the application had been started in between.
// "wait" only sleeps, for up to two minutes: a running setup copy, as an open
// uninstall wizard would be.
//
// FILE receives, in UTF-8, one line per status change seen by a watcher that
// polls the status every millisecond ("status<TAB>ms<TAB>fraction<TAB>text"),
// then "ok" or "error<TAB>display text". Exit code 0 on success, 1 on an
// engine error, 2 on bad usage.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/win/utf16.h"
#include "installer/com_error_win.h"
#include "installer/install.h"
#include "installer/uninstall.h"

using namespace velmora;
using namespace velmora::installer;

namespace {

struct Seen {
    double ms;
    SetupStatus status;
};

// Opens the installed kx-desktop.exe without leave to delete it and keeps it
// open until the process ends.
void hold_installed_app() {
    auto dir = install_dir();
    if (dir.has_value())
        CreateFileW(app_path_in(dir.value()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                    nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    std::wstring mode = argv[1];
    if (mode == L"wait") {
        Sleep(120'000);
        return 0;
    }
    bool desktop = false;
    std::optional<std::string> fail_value;
    bool fail_shortcuts = false;
    bool hold_app = false;
    bool hold_app_before_swap = false;
    std::wstring out_path;
    for (int i = 2; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--desktop")
            desktop = true;
        else if (a == L"--fail-shortcuts")
            fail_shortcuts = true;
        else if (a == L"--hold-app")
            hold_app = true;
        else if (a == L"--hold-app-before-swap")
            hold_app_before_swap = true;
        else if (a == L"--fail-value" && i + 1 < argc)
            fail_value = utf16_to_utf8_lossy(argv[++i]);
        else if (a == L"--out" && i + 1 < argc)
            out_path = argv[++i];
        else
            return 2;
    }
    if (out_path.empty())
        return 2;

    SetupStatusRef status = make_setup_status();
    std::vector<Seen> seen;
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    SetupStatus initial = SetupStatus::read(*status);  // only changes count
    std::thread watcher([&, last = initial]() mutable {
        for (;;) {
            bool finished = done.load();
            SetupStatus now = SetupStatus::read(*status);
            if (now.fraction != last.fraction || now.text != last.text) {
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                seen.push_back({ms, now});
                last = now;
            }
            if (finished)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    InstallFaults faults;
    if (hold_app_before_swap)
        faults.before_swap = hold_installed_app;
    if (fail_value) {
        faults.value_write = [name = *fail_value](std::string_view value_name) -> std::optional<InstallError> {
            if (value_name == name)
                return InstallError::os(ERROR_ACCESS_DENIED);
            return std::nullopt;
        };
    }
    if (fail_shortcuts) {
        faults.shortcut_create = [hold_app]() -> std::optional<InstallError> {
            if (hold_app)
                hold_installed_app();
            return com_error(static_cast<HRESULT>(0x80070005));  // E_ACCESSDENIED from IPersistFile::Save
        };
    }

    std::optional<std::string> error;
    if (mode == L"install") {
        auto r = install(desktop, status, faults);
        if (!r.has_value())
            error = r.error().display();
    } else if (mode == L"uninstall") {
        auto r = uninstall(status);
        if (!r.has_value())
            error = r.error().display();
    } else if (mode == L"launch") {
        auto r = launch_app();
        if (!r.has_value())
            error = r.error().display();
    } else {
        done = true;
        watcher.join();
        return 2;
    }
    const double end_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    done = true;
    watcher.join();

    std::string text;
    char line[64];
    for (const Seen& s : seen) {
        std::snprintf(line, sizeof line, "status\t%.1f\t%.9g\t", s.ms, static_cast<double>(s.status.fraction));
        text += line;
        text += s.status.text;
        text += "\n";
    }
    std::snprintf(line, sizeof line, "end\t%.1f\n", end_ms);
    text += line;
    if (error)
        text += "error\t" + *error + "\n";
    else
        text += "ok\n";

    HANDLE file = CreateFileW(out_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return error ? 1 : 0;
}
