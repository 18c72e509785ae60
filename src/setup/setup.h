// Setup: the one entity behind the wizard window (the user's choices, the
// mode, the stage, the last error and the shared progress status), its click
// handlers, and the background job that runs the installation engine.
//
// Ownership: the window's root view owns the Entity<Setup>; click listeners
// and the job's completion hold only WeakEntity<Setup> handles and do nothing
// once it is gone. The SetupStatus is shared with the running job.
//
// Threads: everything here runs on the UI thread inside an update of the
// entity, except run_setup_job, which runs on a worker of the background
// executor and touches nothing but its own copy of the job's input.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installer/setup_status.h"
#include "setup/command_line.h"
#include "ui/element.h"
#include "ui/entity.h"

namespace velmora::setup {

enum class SetupStage : std::uint8_t {
    Welcome = 0,   // welcome (install) or the uninstall confirmation
    Consent = 1,   // installation options
    Progress = 2,  // a job runs
    Done = 3,
    Failed = 4,
};

// No text: success; a text: the engine error's display text.
using SetupJobResult = std::optional<std::string>;

// The job's input, copied when it starts: the worker never reads the entity.
struct SetupJob {
    installer::SetupStatusRef status;
    bool uninstall = false;
    bool desktop_shortcut = false;
};

// What the entity needs from outside: the engine (install and uninstall on
// the worker, launch on the UI thread) and the background executor. The
// Windows build fills it with the real engine and the application's thread
// pool; tests fill it with fakes.
struct SetupServices {
    std::function<SetupJobResult(bool desktop_shortcut, installer::SetupStatusRef status)> install;
    std::function<SetupJobResult(installer::SetupStatusRef status)> uninstall;
    std::function<SetupJobResult()> launch;
    // Runs `job` on a background worker and `done` with its result on the UI
    // thread; `done` is dropped if the application is gone by then.
    std::function<void(std::function<SetupJobResult()> job, std::function<void(SetupJobResult)> done)> background;
};

inline constexpr std::string_view kPreparing = "Готовим файлы";
inline constexpr std::string_view kReadyToStart = "Приложение готово к запуску";

struct Setup {
    std::string error;
    installer::SetupStatusRef status;
    bool consent = false;
    bool desktop_shortcut = false;
    bool uninstall = false;
    SetupStage stage = SetupStage::Welcome;

    // A weak handle to the entity that holds this value, for listeners and
    // the job's completion; and the outside world.
    ui::WeakEntity<Setup> self;
    std::shared_ptr<const SetupServices> services;

    // Handlers; the screens wire them by element id (kClickHandlers).
    void next(ui::EntityContext& ctx, ui::WindowContext& window);
    void back(ui::EntityContext& ctx, ui::WindowContext& window);
    void toggle_desktop_shortcut(ui::EntityContext& ctx, ui::WindowContext& window);
    void toggle_consent(ui::EntityContext& ctx, ui::WindowContext& window);
    void quit(ui::EntityContext& ctx, ui::WindowContext& window);
    void start(ui::EntityContext& ctx, ui::WindowContext& window);
    void launch_and_quit(ui::EntityContext& ctx, ui::WindowContext& window);

    // The whole window content from the current fields (screens.cpp). In the
    // progress stage it asks for the next animation frame and reads the
    // status once under its lock.
    ui::Element render(ui::WindowContext& window) const;
};

using SetupHandler = void (Setup::*)(ui::EntityContext&, ui::WindowContext&);

struct ClickBinding {
    std::string_view id;
    SetupHandler handler;
};

// Element id → handler.
inline constexpr std::array<ClickBinding, 10> kClickHandlers = {{
    {"next", &Setup::next},
    {"back", &Setup::back},
    {"desktop", &Setup::toggle_desktop_shortcut},
    {"consent", &Setup::toggle_consent},
    {"install", &Setup::start},
    {"remove", &Setup::start},
    {"retry", &Setup::start},
    {"open", &Setup::launch_and_quit},
    {"cancel", &Setup::quit},
    {"finish", &Setup::quit},
}};

// The handler for an element id, or nullptr.
SetupHandler handler_for(std::string_view id);

// A click listener bound to the entity by weak handle, running the handler
// of `id`; an empty listener when no handler has that id.
ui::ClickListener click_listener(const ui::WeakEntity<Setup>& setup, std::string_view id);

// The stage a screenshot shows for the screen name: consent, progress, done,
// anything else welcome.
SetupStage stage_for_screen(std::string_view screen);

// The entity the window shows: a new status (with the sample download status
// for the "progress" screenshot), the stage from the screenshot name.
// `self` is the reserved entity's weak handle.
Setup make_setup(const StartOptions& options, ui::WeakEntity<Setup> self,
                 std::shared_ptr<const SetupServices> services);

// The job, on a background worker: uninstall, or install and then show
// "Приложение готово к запуску" at 1.0 for 330 ms.
SetupJobResult run_setup_job(const SetupServices& services, SetupJob job);

// On the UI thread once the job's result is there: finishes the job on the
// entity if it still exists, else drops the result.
void await_setup_job(const ui::WeakEntity<Setup>& setup, SetupJobResult result);

// Done on no text; Failed with the text as `error` otherwise. Notifies.
void finish_setup_job(Setup& setup, ui::EntityContext& ctx, SetupJobResult result);

// The close guard: false only while the entity exists and a job runs.
bool allow_window_close(const ui::WeakEntity<Setup>& setup);

}  // namespace velmora::setup
