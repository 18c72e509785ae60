// A Setup entity with fake services for the setup tests: the background
// executor keeps jobs in a queue that the test runs on its own thread, the
// engine records its calls and answers from a script, quit and notify count.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/setup_status.h"
#include "setup/setup.h"
#include "ui/entity.h"

namespace velmora::setup::test {

struct EngineCall {
    bool uninstall = false;
    bool desktop_shortcut = false;
    installer::SetupStatus status_seen;  // the status when the engine was called
};

struct Harness {
    struct Pending {
        std::function<SetupJobResult()> job;
        std::function<void(SetupJobResult)> done;
    };
    std::deque<Pending> pending;
    std::vector<EngineCall> calls;
    std::deque<SetupJobResult> engine_results;  // empty: success
    std::deque<SetupJobResult> launch_results;
    int launches = 0;
    int quits = 0;
    int notifies = 0;
    int animation_frames = 0;

    std::shared_ptr<SetupServices> services = std::make_shared<SetupServices>();
    std::optional<ui::Entity<Setup>> entity;
    ui::WindowContext window;

    explicit Harness(StartOptions options = {}) {
        services->install = [this](bool desktop, installer::SetupStatusRef status) {
            calls.push_back({false, desktop, installer::SetupStatus::read(*status)});
            return next(engine_results);
        };
        services->uninstall = [this](installer::SetupStatusRef status) {
            calls.push_back({true, false, installer::SetupStatus::read(*status)});
            return next(engine_results);
        };
        services->launch = [this] {
            ++launches;
            return next(launch_results);
        };
        services->background = [this](std::function<SetupJobResult()> job, std::function<void(SetupJobResult)> done) {
            pending.push_back({std::move(job), std::move(done)});
        };
        window.quit = [this] { ++quits; };
        window.request_animation_frame = [this] { ++animation_frames; };
        entity.emplace(ui::Entity<Setup>::reserve([this] { ++notifies; }));
        entity->fill(make_setup(options, entity->weak(), services));
    }

    static SetupJobResult next(std::deque<SetupJobResult>& q) {
        if (q.empty()) return std::nullopt;
        SetupJobResult r = std::move(q.front());
        q.pop_front();
        return r;
    }

    const Setup& setup() const { return *entity->get(); }
    Setup& mut() { return const_cast<Setup&>(*entity->get()); }

    void handle(SetupHandler handler) {
        entity->update([&](Setup& s, ui::EntityContext& ctx) { (s.*handler)(ctx, window); });
    }
    void click(std::string_view id) { handle(handler_for(id)); }

    // Runs the oldest queued job on this thread and delivers its result.
    void run_job() {
        Pending p = std::move(pending.front());
        pending.pop_front();
        p.done(p.job());
    }

    installer::SetupStatus status() const { return installer::SetupStatus::read(*setup().status); }
};

}  // namespace velmora::setup::test
