#include "ui/win/app.h"

#include "ui/win/windows_include.h"
#include <objbase.h>

#include <algorithm>

#include "ui/win/app_core.h"
#include "ui/win/graphics.h"
#include "ui/win/window.h"

namespace velmora::ui {
namespace {

constexpr wchar_t kMessageClass[] = L"VelmoraUiMessages";

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_APP_RUN_TASKS) {
        auto* core = reinterpret_cast<AppCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (core)
            run_ui_tasks(*core);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND make_message_window(AppCore& core) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = message_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kMessageClass;
    RegisterClassExW(&wc);  // already registered by an earlier Application is fine
    HWND hwnd = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&core));
    return hwnd;
}

// Refuses further tasks and drops the queued ones; `forever` also forgets
// the window that wakes the loop (the application is going away).
void close_queue(UiQueue& queue, bool forever) {
    std::deque<std::function<void(Application&)>> dropped;
    {
        std::lock_guard lock(queue.mutex);
        queue.closed = true;
        if (forever)
            queue.wake = nullptr;
        dropped.swap(queue.tasks);
    }
    // The dropped tasks are destroyed here, outside the lock: their captures
    // may own other handles.
}

// A thread-pool work item that owns its job.
struct PoolJob {
    std::function<void()> job;
};

void CALLBACK run_pool_job(PTP_CALLBACK_INSTANCE, void* context) {
    std::unique_ptr<PoolJob> job(static_cast<PoolJob*>(context));
    job->job();
}

struct PoolTimer {
    AppHandle app;
    std::function<void(Application&)> fire;
};

void CALLBACK fire_pool_timer(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER timer) {
    std::unique_ptr<PoolTimer> t(static_cast<PoolTimer*>(context));
    t->app.post(std::move(t->fire));
    // Closing from inside the callback is allowed: the pool frees the timer
    // once this callback returns.
    CloseThreadpoolTimer(timer);
}

}  // namespace

bool AppHandle::post(std::function<void(Application&)> task) const {
    auto q = queue.lock();
    if (!q)
        return false;
    std::unique_lock lock(q->mutex);
    if (q->closed || !q->wake)
        return false;
    q->tasks.push_back(std::move(task));
    if (q->wake_posted)
        return true;
    q->wake_posted = true;
    HWND wake = q->wake;
    lock.unlock();
    PostMessageW(wake, WM_APP_RUN_TASKS, 0, 0);
    return true;
}

void run_ui_tasks(AppCore& core) {
    // Take the batch queued so far; tasks that queue further tasks run in the
    // next wake-up, so input and frames are never starved.
    std::deque<std::function<void(Application&)>> batch;
    {
        std::lock_guard lock(core.queue->mutex);
        batch.swap(core.queue->tasks);
        core.queue->wake_posted = false;
    }
    for (auto& task : batch) {
        if (core.quitting || !core.owner)
            break;
        task(*core.owner);
    }
}

AppCore* core_of(Application& app) { return app.core.get(); }

Application::Application(AssetSource assets) : core(std::make_shared<AppCore>()) {
    core->owner = this;
    core->assets = std::move(assets);
    core->message_window = make_message_window(*core);
    std::lock_guard lock(core->queue->mutex);
    core->queue->wake = core->message_window;
}

Application::~Application() {
    quit();
    close_queue(*core->queue, true);
    if (core->message_window)
        DestroyWindow(core->message_window);
    core->message_window = nullptr;
    core->graphics.reset();
    core->owner = nullptr;
}

Result<void, UiError> Application::run(std::function<void(Application&)> start) {
    // COM for WIC and the shell, apartment-threaded on the UI thread; undone
    // only if this call did it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool com_ours = SUCCEEDED(com);
    core->running = true;
    core->quitting = false;
    {
        std::lock_guard lock(core->queue->mutex);
        core->queue->closed = false;
    }
    start(*this);

    using Clock = std::chrono::steady_clock;
    while (!core->quitting) {
        // Frames are paced from here, not by invalidating inside WM_PAINT:
        // a window that re-invalidates in WM_PAINT starves WM_TIMER under Wine.
        std::optional<Clock::time_point> due;
        for (auto& w : core->windows) {
            auto d = next_frame_due(*w);
            if (d && (!due || *d < *due))
                due = d;
        }
        DWORD timeout = INFINITE;
        if (due) {
            // A window due now (one marked dirty: its due time is the
            // clock's minimum, which must not be subtracted from) waits not at all.
            auto now = Clock::now();
            timeout = 0;
            if (*due > now) {
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
                timeout = static_cast<DWORD>(std::min<long long>(wait, INFINITE - 1));
            }
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);

        MSG msg;
        while (!core->quitting && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit();
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (core->quitting)
            break;
        auto now = Clock::now();
        // Index loop: a frame may open or close windows.
        for (std::size_t i = 0; i < core->windows.size(); ++i)
            run_due_frame(*core->windows[i], now);
    }
    core->running = false;
    if (com_ours)
        CoUninitialize();
    return {};
}

void Application::quit() {
    if (core->quitting && core->windows.empty())
        return;
    core->quitting = true;
    // Work handed over from now on is refused (post answers false), not
    // queued for a loop that will not run it.
    close_queue(*core->queue, false);
    // Close from code: no close guard is asked.
    while (!core->windows.empty())
        destroy_window_now(*core->windows.back());
}

bool Application::is_quitting() const { return core->quitting; }

void Application::on_window_closed(std::function<void(Application&)> observer) {
    core->closed_observers.push_back(std::move(observer));
}

const AssetSource& Application::assets() const { return core->assets; }

AppHandle Application::handle() const { return AppHandle{core->queue}; }

void Application::spawn(std::function<void(Application&)> task) { handle().post(std::move(task)); }

void Application::submit_to_pool(std::function<void()> job) {
    auto* work = new PoolJob{std::move(job)};
    if (!TrySubmitThreadpoolCallback(run_pool_job, work, nullptr)) {
        // The pool refused (out of memory): run it here rather than lose it.
        std::unique_ptr<PoolJob> owned(work);
        owned->job();
    }
}

void Application::timer(std::chrono::milliseconds delay, std::function<void(Application&)> fire) {
    auto* context = new PoolTimer{handle(), std::move(fire)};
    PTP_TIMER timer = CreateThreadpoolTimer(fire_pool_timer, context, nullptr);
    if (!timer) {
        std::unique_ptr<PoolTimer> owned(context);
        return;
    }
    // Relative due time in 100 ns units, negative.
    LONGLONG due = -static_cast<LONGLONG>(delay.count()) * 10'000;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(due & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(due) >> 32);
    SetThreadpoolTimer(timer, &ft, 0, 0);
}

}  // namespace velmora::ui
