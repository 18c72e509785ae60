/*
 * Connects the wizard to Win32 and the installer engine. windows_setup_services adapts engine
 * results to display texts and uses the application's background executor. open_setup_window opens
 * the fixed-size window whose root view owns the Setup entity, then either activates the
 * application or schedules the screenshot capture. The capture waits on a timer, saves the window
 * image inside an update and quits the application, with the exit code set through RunOutcome. The
 * output helpers send UTF-16 to consoles and raw UTF-8 to pipes and files, and fatal_error reports
 * an error and ends the process.
 */
#include "ui/win/windows_include.h"

#include "setup/win/setup_window.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/win/utf16.h"
#include "installer/install.h"
#include "installer/uninstall.h"
#include "ui/win/app_core.h"
#include "ui/win/graphics.h"

namespace velmora::setup {

namespace {

// The screenshot is taken this long after the window opens.
constexpr std::chrono::milliseconds kScreenshotDelay{600};

// Turns any engine result into a SetupJobResult: success becomes nullopt and an error becomes its
// display text, so the Setup code never handles engine error types.
template <class R>
SetupJobResult text_of(const R& result) {
    if (result.has_value()) return std::nullopt;
    return result.error().display();
}

void write_all(HANDLE out, std::string_view text) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on console handles. Pipes and files fall through and receive
    // the UTF-8 bytes unchanged.
    if (GetConsoleMode(out, &mode)) {
        // A console shows UTF-16 correctly whatever its code page.
        std::wstring wide = utf8_to_utf16(text);
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // WriteFile may write fewer bytes than asked for, so the loop continues from where it stopped.
    // It stops on an error or a zero-byte write so it cannot spin.
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace

std::shared_ptr<const SetupServices> windows_setup_services(ui::Application& app) {
    auto services = std::make_shared<SetupServices>();
    // install and uninstall are called on the setup job's worker, and launch is called on the UI
    // thread.
    services->install = [](bool desktop_shortcut, installer::SetupStatusRef status) {
        return text_of(installer::install(desktop_shortcut, std::move(status)));
    };
    services->uninstall = [](installer::SetupStatusRef status) { return text_of(installer::uninstall(std::move(status))); };
    services->launch = [] { return text_of(installer::launch_app()); };
    // The application outlives every handler that can call this (they run
    // inside its message loop).
    services->background = [app = &app](std::function<SetupJobResult()> job,
                                        std::function<void(SetupJobResult)> done) {
        app->background<SetupJobResult>(std::move(job))
            .then([done = std::move(done)](ui::Application&, SetupJobResult result) { done(std::move(result)); });
    };
    return services;
}

ui::WindowOptions setup_window_options(const StartOptions& options) {
    ui::WindowOptions o;
    o.title = options.uninstall ? "Удаление Velmora" : "Установка Velmora";
    o.size = {624, 428};
    // Screenshot mode opens without taking focus, so an unattended capture does not take over the
    // desktop.
    o.focus = !options.screenshot.has_value();
    o.resizable = false;
    o.minimizable = true;
    return o;
}

void quit_on_window_closed(ui::Application& app) { app.quit(); }

void open_setup_window(ui::Application& app, const StartOptions& options, RunOutcome& outcome) {
    // The program has a single window, so closing it ends the application.
    app.on_window_closed(quit_on_window_closed);

    auto services = windows_setup_services(app);
    auto opened = ui::open_window(app, setup_window_options(options), [&](ui::WindowContext& ctx) -> ui::View {
        ui::WindowHandle handle = ctx.window->handle();
        // The entity is reserved before the Setup value exists, because make_setup needs its weak
        // handle as self. The refresh goes through a WindowHandle, so a notify after the window
        // has gone does nothing.
        auto entity = std::make_shared<ui::Entity<Setup>>(ui::Entity<Setup>::reserve([handle] {
            if (ui::Window* w = handle.get()) w->refresh();
        }));
        ui::WeakEntity<Setup> weak = entity->weak();
        // The close guard holds only the weak handle, so it does not keep the entity alive.
        ctx.window->set_close_guard([weak](ui::WindowContext&) { return allow_window_close(weak); });
        entity->fill(make_setup(options, weak, services));
        return [entity](ui::WindowContext& window) -> ui::Element {
            const Setup* setup = entity->get();
            // While the entity holds no value, the window shows an empty div.
            return setup ? setup->render(window) : ui::div();
        };
    });
    if (!opened.has_value())
        fatal_error("Окно установки Velmora не открылось: " + opened.error().display(), options.screenshot.has_value());

    if (!options.screenshot) {
        app.activate();
        return;
    }
    // outcome is main's local variable, which lives until app.run returns, so the task captures it
    // by reference.
    app.spawn([path = options.screenshot->path, window = opened.value(), &outcome](ui::Application& a) {
        screenshot_task(a, path, window, outcome);
    });
}

void screenshot_task(ui::Application& app, std::filesystem::path path, ui::WindowHandle window, RunOutcome& outcome) {
    app.timer(kScreenshotDelay, [path = std::move(path), window, &outcome](ui::Application& a) {
        std::optional<ui::UiError> failure;
        auto reached = window.update([&](ui::Window& w, ui::WindowContext&) {
            auto saved = save_screenshot(a, w, path);
            if (!saved.has_value()) failure = saved.error();
        });
        // If the window could not be reached, save_screenshot never ran and never quit, so the
        // application quits here instead.
        if (!reached.has_value()) {
            failure = reached.error();
            a.quit();
        }
        // A failed capture sets exit status 1 and is reported only on standard error, never in a
        // message box.
        if (failure) {
            outcome.exit_code = 1;
            std::string text = "Снимок окна не сохранён: " + failure->display() + "\n";
            HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
            if (err && err != INVALID_HANDLE_VALUE) write_all(err, text);
        }
    });
}

Result<void, ui::UiError> save_screenshot(ui::Application& app, ui::Window& window, const std::filesystem::path& path) {
    // The destructor quits the application on every return path, including the early returns of
    // VELMORA_TRY, so one capture attempt always ends the run.
    struct QuitAtEnd {
        ui::Application& app;
        ~QuitAtEnd() { app.quit(); }
    } quit_at_end{app};
    // The window is drawn first so the image matches the current state rather than the last frame
    // drawn.
    VELMORA_TRY(window.draw_now());
    ui::Image image = VELMORA_TRY(window.render_to_image());
    ui::Graphics* graphics = VELMORA_TRY(ui::graphics_of(*ui::core_of(app)));
    return ui::save_image(*graphics, image, path.wstring());
}

bool print_to_user(std::string_view text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // FILE_TYPE_UNKNOWN excludes handles that are set but do not refer to a usable file, pipe or
    // console.
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        write_all(out, text);
        return true;
    }
    // A GUI-subsystem program started from a console gets no standard
    // handles; borrow the parent's console for the one text.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // After attaching, the standard handles are still unset, so the console output is opened
    // directly by its device name.
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        write_all(console, text);
        CloseHandle(console);
    }
    // Detaches again after the one text, and reports true only if the console could be opened.
    FreeConsole();
    return console != INVALID_HANDLE_VALUE;
}

void fatal_error(std::string_view text, bool quiet) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
        write_all(err, text);
        write_all(err, "\n");
    }
    if (!quiet) MessageBoxW(nullptr, utf8_to_utf16(text).c_str(), L"Velmora", MB_OK | MB_ICONERROR);
    // ExitProcess ends the process at once, without returning to main or running destructors.
    ExitProcess(1);
}

}  // namespace velmora::setup
