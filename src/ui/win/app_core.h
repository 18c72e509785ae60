// Inside of the application record, shared by app.cpp and window.cpp only.
// UI thread only, apart from UiQueue, which any thread may use.
#pragma once

#include "ui/win/windows_include.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/win/app.h"

namespace velmora::ui {

struct Window;
struct Graphics;

// Tasks for the UI thread. Workers push and wake the loop with
// WM_APP_RUN_TASKS to a message-only window: a thread message would be lost
// while a modal loop (a caption drag, a system menu) runs the messages.
struct UiQueue {
    std::mutex mutex;
    std::deque<std::function<void(Application&)>> tasks;
    HWND wake = nullptr;
    bool closed = false;
    bool wake_posted = false;
};

inline constexpr UINT WM_APP_RUN_TASKS = WM_APP + 1;

struct AppCore {
    Application* owner = nullptr;
    AssetSource assets;
    std::shared_ptr<UiQueue> queue = std::make_shared<UiQueue>();
    std::vector<std::function<void(Application&)>> closed_observers;
    std::vector<std::unique_ptr<Window>> windows;
    std::uint64_t next_window_id = 1;
    std::unique_ptr<Graphics> graphics;  // made with the first window or image
    bool running = false;
    bool quitting = false;
    HWND message_window = nullptr;
};

// Runs the queued tasks (UI thread).
void run_ui_tasks(AppCore& core);

// window.cpp: the loop asks every window when it wants its next frame and
// draws the ones that are due.
std::optional<std::chrono::steady_clock::time_point> next_frame_due(const Window& window);
void run_due_frame(Window& window, std::chrono::steady_clock::time_point now);
void destroy_window_now(Window& window);

Result<Graphics*, UiError> graphics_of(AppCore& core);
AppCore* core_of(Application& app);

}  // namespace velmora::ui
