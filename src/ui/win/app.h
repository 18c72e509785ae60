// The application of the Win32 back end: owns the windows, runs the Windows
// message loop on the main thread (the UI thread), and carries the tasks that
// other threads hand to it.
//
// Ownership: the caller owns the Application; windows belong to it and are closed
// when it quits. AppHandle and WindowHandle are weak: work that outlives the
// app or the window fails quietly (AppHandle::post gives false, and
// WindowHandle::update a WindowGone or AppGone error).
//
// Threads: every method of Application runs on the UI thread, except
// AppHandle::post, which any thread may call. Background jobs run on workers
// of the Windows thread pool; their completion continues on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "ui/assets.h"
#include "ui/error.h"

namespace velmora::ui {

struct Application;
struct AppCore;
struct UiQueue;

// A weak reference to the application that any thread may hold. It refers to
// the app's task queue only, so a worker never ends up owning (and
// destroying) the application itself.
struct AppHandle {
    std::weak_ptr<UiQueue> queue;

    // Runs `task` on the UI thread from the message loop. Fails quietly
    // (returns false, drops the task) once the application has quit.
    bool post(std::function<void(Application&)> task) const;
};

// The result of a background job, completed on a worker and continued on the
// UI thread. Shared between the worker and the continuation.
template <class T>
struct TaskState {
    std::mutex mutex;
    std::optional<T> value;
    std::function<void(Application&, T)> continuation;
    AppHandle app;
};

template <class T>
struct Task {
    std::shared_ptr<TaskState<T>> state;

    // Runs `then` on the UI thread with the job's result once it is there
    // (at once, posted, if it already is). Dropped quietly if the application
    // is gone by then.
    void then(std::function<void(Application&, T)> then) const;
};

struct Application {
    std::shared_ptr<AppCore> core;

    explicit Application(AssetSource assets);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Calls `start` on the UI thread, then runs the message loop until quit().
    Result<void, UiError> run(std::function<void(Application&)> start);

    // Closes every window without consulting close guards and ends run().
    void quit();
    // Brings the application's first window to the front of other applications.
    void activate();
    bool is_quitting() const;

    // Called after any window of the application has closed.
    void on_window_closed(std::function<void(Application&)> observer);

    const AssetSource& assets() const;
    AppHandle handle() const;

    // A task on the UI thread, run from the message loop (never inside this call).
    void spawn(std::function<void(Application&)> task);

    // A job on a worker of the Windows thread pool; its result continues on the
    // UI thread through the returned task.
    template <class T>
    Task<T> background(std::function<T()> job);

    // Fires `fire` on the UI thread after `delay`, timed on the thread pool.
    void timer(std::chrono::milliseconds delay, std::function<void(Application&)> fire);

    // Runs on a worker of the thread pool (the untyped form of background()).
    void submit_to_pool(std::function<void()> job);
};

template <class T>
void Task<T>::then(std::function<void(Application&, T)> then) const {
    std::unique_lock lock(state->mutex);
    if (state->value.has_value()) {
        T value = std::move(*state->value);
        state->value.reset();
        lock.unlock();
        state->app.post([then = std::move(then), value = std::move(value)](Application& app) mutable {
            then(app, std::move(value));
        });
        return;
    }
    state->continuation = std::move(then);
}

template <class T>
Task<T> Application::background(std::function<T()> job) {
    auto state = std::make_shared<TaskState<T>>();
    state->app = handle();
    submit_to_pool([state, job = std::move(job)]() mutable {
        T value = job();
        std::unique_lock lock(state->mutex);
        if (!state->continuation) {
            state->value = std::move(value);
            return;
        }
        auto then = std::move(state->continuation);
        state->continuation = nullptr;
        lock.unlock();
        state->app.post([then = std::move(then), value = std::move(value)](Application& app) mutable {
            then(app, std::move(value));
        });
    });
    return Task<T>{std::move(state)};
}

}  // namespace velmora::ui
