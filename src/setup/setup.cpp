/*
 * Runs the installation wizard's state: each click handler changes the Setup value and calls
 * ctx.notify() so the window redraws. start copies the user's choices into a SetupJob and hands
 * run_setup_job to the services' background executor. The job's result comes back on the UI thread
 * through the weak self handle and reaches finish_setup_job only while the entity still exists.
 * The SetupStatus is shared between the entity and the worker; the worker releases its reference
 * when the job ends. make_setup builds the first value, and allow_window_close refuses to close
 * the window during Progress.
 */
#include "setup/setup.h"

#include <utility>

namespace velmora::setup {

using installer::SetupStatus;

namespace {
// Sample text for the "progress" screenshot; make_setup pairs it with 0.56 so the screenshot shows
// a half-finished download without running a job.
constexpr std::string_view kSampleStatus = "Загружаем Velmora   ·   37,2 из 55,6 МБ";
}

// next always sets Consent and back always sets Welcome, whatever the current stage is.
void Setup::next(ui::EntityContext& ctx, ui::WindowContext&) {
    stage = SetupStage::Consent;
    ctx.notify();
}

void Setup::back(ui::EntityContext& ctx, ui::WindowContext&) {
    stage = SetupStage::Welcome;
    ctx.notify();
}

void Setup::toggle_desktop_shortcut(ui::EntityContext& ctx, ui::WindowContext&) {
    desktop_shortcut = !desktop_shortcut;
    ctx.notify();
}

void Setup::toggle_consent(ui::EntityContext& ctx, ui::WindowContext&) {
    consent = !consent;
    ctx.notify();
}

// When the window has no quit callback, the click does nothing.
void Setup::quit(ui::EntityContext&, ui::WindowContext& window) {
    if (window.quit) window.quit();
}

// Shared by the install, remove and retry buttons. A second click during Progress starts no second
// job, and installing needs consent while uninstalling does not.
void Setup::start(ui::EntityContext& ctx, ui::WindowContext&) {
    if (stage == SetupStage::Progress) return;
    if (!consent && !uninstall) return;
    stage = SetupStage::Progress;
    // The status and error are reset before notify, so a retry from Failed does not show the
    // previous attempt's progress or error in its first frame.
    SetupStatus::set(*status, 0.01f, std::string(kPreparing));
    error.clear();
    ctx.notify();

    // The worker gets its own copy of the flags and the status reference, so toggles made after
    // this point do not reach the running job.
    SetupJob job{status, uninstall, desktop_shortcut};
    auto engine = services;
    if (!engine || !engine->background) return;
    // The job lambda holds a shared_ptr copy of the services, so they stay alive while it runs.
    // The completion holds only the weak handle, so a result that arrives after the entity is gone
    // is dropped.
    engine->background([engine, job = std::move(job)]() mutable { return run_setup_job(*engine, std::move(job)); },
                       [weak = self](SetupJobResult result) { await_setup_job(weak, std::move(result)); });
}

// A missing launch service yields an empty result, which counts as success, so the window quits.
// On failure the error text is stored and the window stays open at its current stage.
void Setup::launch_and_quit(ui::EntityContext& ctx, ui::WindowContext& window) {
    SetupJobResult failure = services && services->launch ? services->launch() : SetupJobResult{};
    if (!failure) {
        if (window.quit) window.quit();
        return;
    }
    error = std::move(*failure);
    ctx.notify();
}

// Linear search of kClickHandlers, returning the first entry whose id matches.
SetupHandler handler_for(std::string_view id) {
    for (const ClickBinding& binding : kClickHandlers)
        if (binding.id == id) return binding.handler;
    return nullptr;
}

// An unknown id gives an empty listener, so that element simply reacts to no click. The member
// pointer is captured by value and called on whichever Setup the weak handle resolves to.
ui::ClickListener click_listener(const ui::WeakEntity<Setup>& setup, std::string_view id) {
    SetupHandler handler = handler_for(id);
    if (!handler) return {};
    return ui::listener(setup, [handler](Setup& value, ui::EntityContext& ctx, ui::WindowContext& window) {
        (value.*handler)(ctx, window);
    });
}

// Unknown names, including an empty one, fall back to Welcome. No screen name maps to Failed.
SetupStage stage_for_screen(std::string_view screen) {
    if (screen == "consent") return SetupStage::Consent;
    if (screen == "progress") return SetupStage::Progress;
    if (screen == "done") return SetupStage::Done;
    return SetupStage::Welcome;
}

// The status is always newly created. A screenshot sets the sample progress only for "progress"
// and takes its stage from the screen name. The value is returned for the caller to place into the
// reserved entity.
Setup make_setup(const StartOptions& options, ui::WeakEntity<Setup> self,
                 std::shared_ptr<const SetupServices> services) {
    Setup setup;
    setup.status = installer::make_setup_status();
    setup.uninstall = options.uninstall;
    if (options.screenshot) {
        if (options.screenshot->screen == "progress")
            SetupStatus::set(*setup.status, 0.56f, std::string(kSampleStatus));
        setup.stage = stage_for_screen(options.screenshot->screen);
    }
    setup.self = std::move(self);
    setup.services = std::move(services);
    return setup;
}

// Runs on the worker. After a successful install, the status is stepped to 1.0 with the ready
// text. An uninstall sets no final status here.
SetupJobResult run_setup_job(const SetupServices& services, SetupJob job) {
    SetupJobResult result;
    if (job.uninstall) {
        result = services.uninstall(job.status);
    } else {
        result = services.install(job.desktop_shortcut, job.status);
        if (!result) SetupStatus::step(*job.status, 1.0f, kReadyToStart);
    }
    // Drops the job's reference to the status here on the worker, rather than whenever the job's
    // closure is destroyed.
    job.status.reset();
    return result;
}

void await_setup_job(const ui::WeakEntity<Setup>& setup, SetupJobResult result) {
    setup.update([&](Setup& value, ui::EntityContext& ctx) { finish_setup_job(value, ctx, std::move(result)); });
}

// An empty optional means success. A text becomes setup.error, and the stage becomes Failed.
void finish_setup_job(Setup& setup, ui::EntityContext& ctx, SetupJobResult result) {
    if (!result) {
        setup.stage = SetupStage::Done;
    } else {
        setup.error = std::move(*result);
        setup.stage = SetupStage::Failed;
    }
    ctx.notify();
}

bool allow_window_close(const ui::WeakEntity<Setup>& setup) {
    // Starts as true, so closing is allowed when read does not reach a live entity.
    bool allow = true;
    setup.read([&](const Setup& value) { allow = value.stage != SetupStage::Progress; });
    return allow;
}

}  // namespace velmora::setup
