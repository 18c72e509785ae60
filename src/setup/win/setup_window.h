// The wizard window of the Win32 build: open_setup_window (the application's
// start callback), the window-closed observer, the screenshot task, and the
// SetupServices that connect the Setup entity to the real installation
// engine and the application's thread pool.
//
// Ownership: the window's root view owns the Setup entity; the close guard,
// listeners and tasks hold weak handles (WeakEntity, WindowHandle). UI thread
// only, apart from the engine calls, which run on the setup job's worker.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "setup/command_line.h"
#include "setup/setup.h"
#include "ui/error.h"
#include "ui/win/app.h"
#include "ui/win/window.h"

namespace velmora::setup {

// How the run ended, for main's exit status.
struct RunOutcome {
    int exit_code = 0;
};

// The engine (install, uninstall, launch_app) and the application's
// background executor.
std::shared_ptr<const SetupServices> windows_setup_services(ui::Application& app);

// 624 × 428, not resizable, minimisable; titled by mode; shown without
// activation in screenshot mode.
ui::WindowOptions setup_window_options(const StartOptions& options);

// The start callback: opens the window and, by mode, activates the
// application or starts the screenshot task. A window that cannot open is a
// fatal error.
void open_setup_window(ui::Application& app, const StartOptions& options, RunOutcome& outcome);

// After any window has closed: quit (the program has one window).
void quit_on_window_closed(ui::Application& app);

// Waits 600 ms on a timer of the background executor, then saves the image
// of the window inside an update of it and quits.
void screenshot_task(ui::Application& app, std::filesystem::path path, ui::WindowHandle window, RunOutcome& outcome);

// Draws the window from the current state, renders it into an RGBA image,
// saves it at `path` in the format its extension names, and quits whatever
// happened; nothing is written on failure.
Result<void, ui::UiError> save_screenshot(ui::Application& app, ui::Window& window, const std::filesystem::path& path);

// Writes `text` where the user sees it: a redirected standard output as it
// is, else the console of the process that started us. Returns false if
// there was nowhere to write.
bool print_to_user(std::string_view text);

// Reports a fatal error (standard error, and a message box unless `quiet`)
// and ends the process with exit status 1.
[[noreturn]] void fatal_error(std::string_view text, bool quiet);

}  // namespace velmora::setup
