// The application and its windows: tasks on the UI thread, jobs on the
// thread pool, timers, weak window handles, the close guard, the system hit
// test, input through the window procedure and frame pacing. Windows are
// real (Wine with Xvfb); input is sent to the window procedure as the system
// would send it. The pointer and keyboard driven from outside are covered by
// window_interaction_test.py.
#include "ui/win/windows_include.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ui/ui.h"
#include "ui/win/app.h"
#include "ui/win/window.h"

namespace velmora::ui {
namespace {

using namespace std::chrono_literals;

// Runs `start`, with a safety timer that quits a test that would hang.
void run(Application& app, std::function<void(Application&)> start) {
    // The 20-second timer is armed before the test's own start runs, so a test that never calls
    // quit fails instead of blocking the whole suite.
    auto ran = app.run([start = std::move(start)](Application& a) {
        a.timer(20s, [](Application& a2) {
            ADD_FAILURE() << "the test did not quit in time";
            a2.quit();
        });
        start(a);
    });
    // run reports its own failure through the result, which is checked once the loop has ended.
    ASSERT_TRUE(ran.has_value());
}

// spawn only queues the task, so the code after the spawn calls runs first, and a task spawned
// from inside a task runs after the tasks already queued.
TEST(AppTasks, SpawnedTasksRunLaterInOrderOnTheUiThread) {
    Application app(AssetSource{});
    std::vector<int> order;
    // The thread that constructs and runs the application is the UI thread, against which the
    // later calls are compared.
    DWORD ui_thread = GetCurrentThreadId();
    run(app, [&](Application& a) {
        a.spawn([&](Application&) { order.push_back(1); });
        a.spawn([&](Application& a2) {
            order.push_back(2);
            EXPECT_EQ(GetCurrentThreadId(), ui_thread);
            a2.spawn([&](Application& a3) {
                order.push_back(3);
                a3.quit();
            });
        });
        order.push_back(0);  // spawn never runs the task inside the call
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(AppTasks, BackgroundJobRunsOnThePoolAndReportsBackToTheUiThread) {
    Application app(AssetSource{});
    DWORD ui_thread = GetCurrentThreadId();
    DWORD job_thread = 0;
    DWORD continuation_thread = 0;
    std::optional<std::string> result;
    int ticks = 0;
    // tick is a std::function declared outside run so the lambda can hand itself to timer by
    // reference and still exist after start returns.
    std::function<void(Application&)> tick;
    run(app, [&](Application& a) {
        Task<std::optional<std::string>> task = a.background<std::optional<std::string>>([&] {
            job_thread = GetCurrentThreadId();
            std::this_thread::sleep_for(200ms);  // the UI thread keeps running meanwhile
            return std::optional<std::string>("Не удалось");
        });
        // The continuation receives the job's value and runs on the UI thread, not on the pool
        // thread that produced it.
        task.then([&](Application& a2, std::optional<std::string> r) {
            continuation_thread = GetCurrentThreadId();
            result = std::move(r);
            a2.quit();
        });
        tick = [&](Application& a2) {
            ++ticks;
            // Rescheduling every 20 ms until the result arrives counts how often the UI thread ran
            // during the 200 ms job.
            if (!result)
                a2.timer(20ms, tick);
        };
        a.spawn(tick);
    });
    EXPECT_NE(job_thread, 0u);
    EXPECT_NE(job_thread, ui_thread);
    EXPECT_EQ(continuation_thread, ui_thread);
    EXPECT_EQ(result, std::optional<std::string>("Не удалось"));
    // About ten ticks fit into 200 ms; requiring only three leaves a wide margin for timer slack.
    EXPECT_GE(ticks, 3) << "the UI thread was blocked while the job ran";
}

// The job returns at once, so by the 200 ms timer it has long finished; a continuation attached
// that late still receives the stored value.
TEST(AppTasks, ContinuationAttachedAfterTheJobEndedStillRuns) {
    Application app(AssetSource{});
    int got = 0;
    run(app, [&](Application& a) {
        auto task = a.background<int>([] { return 7; });
        // The task handle is captured by copy, so the timer holds its own copy of the task.
        a.timer(200ms, [&, task](Application&) {
            task.then([&](Application& a3, int v) {
                got = v;
                a3.quit();
            });
        });
    });
    EXPECT_EQ(got, 7);
}

// The timers are registered longest first; they fire by due time, not by registration order.
TEST(AppTasks, TimerFiresAfterItsDelayOnTheUiThread) {
    Application app(AssetSource{});
    DWORD ui_thread = GetCurrentThreadId();
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration fired{};
    std::vector<int> order;
    run(app, [&](Application& a) {
        a.timer(300ms, [&](Application& a2) {
            fired = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(GetCurrentThreadId(), ui_thread);
            order.push_back(2);
            a2.quit();
        });
        a.timer(50ms, [&](Application&) { order.push_back(1); });
    });
    // 290 ms rather than 300 ms allows for the coarseness of the system timer.
    EXPECT_GE(fired, 290ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The handle outlives the application. After quit, posting is refused, and a job that ends after
// the application is destroyed has its continuation dropped rather than run.
TEST(AppTasks, WorkForAGoneApplicationIsDroppedQuietly) {
    AppHandle handle;
    std::atomic<bool> job_done = false;
    bool continuation_ran = false;
    {
        Application app(AssetSource{});
        handle = app.handle();
        run(app, [&](Application& a) {
            a.background<int>([&] {
                 std::this_thread::sleep_for(300ms);
                 job_done = true;
                 return 1;
             }).then([&](Application&, int) { continuation_ran = true; });
            a.quit();
            // Once quit has been called, post returns false instead of queuing work that would
            // never run.
            EXPECT_FALSE(a.handle().post([](Application&) {})) << "refused once quit, not queued";
        });
    }
    EXPECT_FALSE(handle.post([](Application&) {}));
    // Waits at most 100 × 20 ms = 2 s for the pool thread to finish the 300 ms job.
    for (int i = 0; i < 100 && !job_done; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(job_done);
    EXPECT_FALSE(continuation_ran);
}

// The window is centred on the display and cut to fit it. For example, (1280 − 624) / 2 = 328 and
// (800 − 428) / 2 = 186; a 600×400 display clips both sides; an 800×400 display centres x at 88
// and clips only the height; a display at −1920 gives −1920 + 648 = −1272. With no display, or an
// empty one, the window is placed at the origin at its own size.
TEST(WindowBounds, CentredOnTheDisplayAndCutToIt) {
    struct Case {
        SIZE size;
        std::optional<RECT> display;
        RECT want;
    };
    const Case cases[] = {
        {{624, 428}, RECT{0, 0, 1280, 800}, RECT{328, 186, 952, 614}},
        {{624, 428}, RECT{0, 0, 600, 400}, RECT{0, 0, 600, 400}},
        {{624, 428}, RECT{0, 0, 800, 400}, RECT{88, 0, 712, 400}},
        {{624, 428}, RECT{-1920, 0, 0, 1080}, RECT{-1272, 326, -648, 754}},
        {{936, 642}, RECT{0, 0, 1920, 1080}, RECT{492, 219, 1428, 861}},
        {{624, 428}, std::nullopt, RECT{0, 0, 624, 428}},
        {{624, 428}, RECT{0, 0, 0, 0}, RECT{0, 0, 624, 428}},
    };
    for (const Case& c : cases) {
        RECT got = centred_bounds(c.size, c.display);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}

// A small window like the setup's: a drawn caption with minimise and close
// areas, and a button.
struct Scene {
    int clicks = 0;
    int keyboard_clicks = 0;
    int guard_calls = 0;
    bool allow_close = false;
    bool animate = false;
    // Decremented by each render, which then asks for another, so N renders follow one after
    // another with no input in between.
    int self_refreshes = 0;  // renders that ask for another render
    Color background = rgb(0x1A1F28);
    // Counted by the application's window-closed hook.
    int closed = 0;
};

// Builds a 32-pixel drag caption with 46-pixel minimise and close areas fixed to its right edge,
// and below it a 20-pixel padded body holding a 100×40 button at logical (20, 52).
Element scene_view(Scene& s, WindowContext& ctx) {
    // While animate is set, every render asks for one more frame.
    if (s.animate)
        ctx.request_animation_frame();
    if (s.self_refreshes > 0) {
        --s.self_refreshes;
        ctx.refresh();
    }
    return div()
        .w_full()
        .h_full()
        .flex()
        .flex_col()
        .bg(s.background)
        .child(div()
                   .relative()
                   .w_full()
                   .h(32)
                   .flex_none()
                   .window_control(WindowControl::Drag)
                   .child(div().absolute().top(0).right(0).h_full().flex()
                              .child(div().id("minimize").w(46).h_full().block_pointer()
                                         .window_control(WindowControl::Minimize))
                              .child(div().id("close").w(46).h_full().block_pointer()
                                         .window_control(WindowControl::Close))))
        .child(div().flex_1().padding(20).child(
            div()
                .id("ok")
                .w(100)
                .h(40)
                .bg(rgb(0x3CC8E6))
                .tab_index(0)
                .cursor_pointer()
                .hover(StylePatch{}.bg(rgb(0x62D6EE)))
                .pressed(StylePatch{}.bg(rgb(0x25AFCD)))
                .on_click([&s](const ClickEvent& e, WindowContext&) {
                    ++s.clicks;
                    // e.keyboard is a bool, so this counts only the clicks that came from the
                    // keyboard.
                    s.keyboard_clicks += e.keyboard;
                })));
}

class WindowTest : public ::testing::Test {
protected:
    // Opens the scene's window and runs `body` with it on the UI thread.
    void with_window(const std::function<void(Application&, Window&)>& body, WindowOptions options = {}) {
        Application app(AssetSource{});
        app.on_window_closed([this](Application&) { ++scene.closed; });
        if (options.title.empty()) {
            options.title = "Velmora window test";
            options.size = {400, 240};
        }
        run(app, [&](Application& a) {
            auto opened = open_window(a, options, [this](WindowContext& ctx) -> View {
                ctx.window->set_close_guard([this](WindowContext&) {
                    ++scene.guard_calls;
                    return scene.allow_close;
                });
                return [this](WindowContext& c) { return scene_view(scene, c); };
            });
            ASSERT_TRUE(opened.has_value()) << opened.error().display();
            // Stored before body runs, since body and its timers read handle.
            handle = opened.value();
            body(a, *handle.get());
        });
    }

    // Converts logical points to device pixels in client coordinates, the form that mouse messages
    // carry.
    static LPARAM client_point(Window& w, float x, float y) {
        return MAKELPARAM(static_cast<int>(x * w.scale()), static_cast<int>(y * w.scale()));
    }
    // Non-client messages such as WM_NCHITTEST and WM_NCLBUTTONDOWN carry screen coordinates, so
    // the device point is moved to the screen as well.
    static LPARAM screen_point(Window& w, float x, float y) {
        POINT p{static_cast<LONG>(x * w.scale()), static_cast<LONG>(y * w.scale())};
        ClientToScreen(w.hwnd, &p);
        return MAKELPARAM(p.x, p.y);
    }

    Scene scene;
    WindowHandle handle;
};

TEST_F(WindowTest, FrameIsRemovedAndTheClientCoversTheWindow) {
    with_window([&](Application& a, Window& w) {
        RECT window{}, client{};
        GetWindowRect(w.hwnd, &window);
        GetClientRect(w.hwnd, &client);
        // With the frame removed, the client area is as large as the whole window rectangle.
        EXPECT_EQ(client.right, window.right - window.left);
        EXPECT_EQ(client.bottom, window.bottom - window.top);
        EXPECT_EQ(client.right, static_cast<LONG>(400 * w.scale()));
        EXPECT_EQ(client.bottom, static_cast<LONG>(240 * w.scale()));
        wchar_t title[64]{};
        GetWindowTextW(w.hwnd, title, 64);
        EXPECT_STREQ(title, L"Velmora window test");
        EXPECT_FALSE(GetWindowLongW(w.hwnd, GWL_STYLE) & WS_THICKFRAME);
        EXPECT_FALSE(GetWindowLongW(w.hwnd, GWL_STYLE) & WS_MAXIMIZEBOX);
        EXPECT_TRUE(GetWindowLongW(w.hwnd, GWL_STYLE) & WS_MINIMIZEBOX);
        EXPECT_FALSE(w.is_maximized());
        // Only the 100 %, 150 % and 200 % display scales are expected here.
        EXPECT_TRUE(w.dpi == 96 || w.dpi == 144 || w.dpi == 192) << w.dpi;
        a.quit();
    });
    // The guard is consulted only for closes that come from the system, not for a quit from code,
    // although the closed hook still fires once.
    EXPECT_EQ(scene.guard_calls, 0) << "a quit from code does not ask the guard";
    EXPECT_EQ(scene.closed, 1);
}

TEST_F(WindowTest, SystemHitTestFollowsTheWindowControlAreas) {
    with_window([&](Application& a, Window& w) {
        auto hit = [&](float x, float y) {
            return SendMessageW(w.hwnd, WM_NCHITTEST, 0, screen_point(w, x, y));
        };
        EXPECT_EQ(hit(10, 10), HTCAPTION);
        EXPECT_EQ(hit(200, 31), HTCAPTION);
        EXPECT_EQ(hit(400 - 92 + 5, 10), HTMINBUTTON);
        EXPECT_EQ(hit(400 - 5, 10), HTCLOSE);
        EXPECT_EQ(hit(400 - 5, 40), HTCLIENT);
        EXPECT_EQ(hit(60, 70), HTCLIENT);
        a.quit();
    });
}

// The button covers x 20..120 and y 52..92 (32 caption + 20 padding), so (60, 70) lands on it and
// (300, 150) does not.
TEST_F(WindowTest, ClickIsPressAndReleaseOnTheSameElement) {
    with_window([&](Application& a, Window& w) {
        // Press and release on the button (y 52..92 inside the body).
        SendMessageW(w.hwnd, WM_MOUSEMOVE, 0, client_point(w, 60, 70));
        EXPECT_EQ(w.interaction.hovered.view(), "ok");
        SendMessageW(w.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client_point(w, 60, 70));
        EXPECT_EQ(w.interaction.pressed.view(), "ok");
        SendMessageW(w.hwnd, WM_LBUTTONUP, 0, client_point(w, 60, 70));
        EXPECT_EQ(scene.clicks, 1);
        // Pressed on the button, released elsewhere: no click.
        SendMessageW(w.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client_point(w, 60, 70));
        SendMessageW(w.hwnd, WM_LBUTTONUP, 0, client_point(w, 300, 150));
        EXPECT_EQ(scene.clicks, 1);
        // Pressed elsewhere, released on the button: no click.
        SendMessageW(w.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client_point(w, 300, 150));
        SendMessageW(w.hwnd, WM_LBUTTONUP, 0, client_point(w, 60, 70));
        EXPECT_EQ(scene.clicks, 1);
        // Releasing clears the pressed element even when no click results.
        EXPECT_TRUE(w.interaction.pressed.empty());
        a.quit();
    });
}

// Tab focuses the element with a tab index and turns on the keyboard look; Enter and Space each
// click it.
TEST_F(WindowTest, TabFocusesAndEnterOrSpaceActivates) {
    with_window([&](Application& a, Window& w) {
        SendMessageW(w.hwnd, WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(w.interaction.focused.view(), "ok");
        EXPECT_TRUE(w.interaction.keyboard_input);
        SendMessageW(w.hwnd, WM_KEYDOWN, VK_RETURN, 0);
        SendMessageW(w.hwnd, WM_KEYDOWN, VK_SPACE, 0);
        // A held key repeats (bit 30: already down): one activation only.
        SendMessageW(w.hwnd, WM_KEYDOWN, VK_SPACE, 1 << 30);
        EXPECT_EQ(scene.clicks, 2);
        EXPECT_EQ(scene.keyboard_clicks, 2);
        // The pointer ends the keyboard look.
        SendMessageW(w.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client_point(w, 300, 150));
        SendMessageW(w.hwnd, WM_LBUTTONUP, 0, client_point(w, 300, 150));
        EXPECT_FALSE(w.interaction.keyboard_input);
        a.quit();
    });
}

// Caption buttons act only when pressed and released over the same area. A close goes through the
// guard, and timers give the queued system actions time to be processed. The guard is asked three
// times: the refused close, SC_CLOSE, and the final close that it allows.
TEST_F(WindowTest, CaptionButtonsActOnReleaseOverTheSameArea) {
    with_window([&](Application& a, Window& w) {
        // Close pressed, released over minimise: nothing.
        SendMessageW(w.hwnd, WM_NCLBUTTONDOWN, HTCLOSE, screen_point(w, 395, 10));
        SendMessageW(w.hwnd, WM_NCLBUTTONUP, HTMINBUTTON, screen_point(w, 320, 10));
        // Close pressed and released: asks the guard, which refuses.
        SendMessageW(w.hwnd, WM_NCLBUTTONDOWN, HTCLOSE, screen_point(w, 395, 10));
        SendMessageW(w.hwnd, WM_NCLBUTTONUP, HTCLOSE, screen_point(w, 395, 10));
        a.timer(300ms, [&](Application& a2) {
            EXPECT_EQ(scene.guard_calls, 1);
            EXPECT_NE(handle.get(), nullptr);
            // Alt+F4 and the system menu's close ask it too.
            SendMessageW(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_EQ(scene.guard_calls, 2);
            EXPECT_NE(handle.get(), nullptr);
            // Minimise.
            SendMessageW(w.hwnd, WM_NCLBUTTONDOWN, HTMINBUTTON, screen_point(w, 320, 10));
            SendMessageW(w.hwnd, WM_NCLBUTTONUP, HTMINBUTTON, screen_point(w, 320, 10));
            a2.timer(300ms, [&](Application& a3) {
                EXPECT_TRUE(IsIconic(w.hwnd));
                ShowWindow(w.hwnd, SW_RESTORE);
                scene.allow_close = true;
                // Posted rather than sent, so the close is handled by the message loop and is seen
                // only after the following timer.
                PostMessageW(w.hwnd, WM_CLOSE, 0, 0);
                a3.timer(300ms, [&](Application& a4) {
                    EXPECT_EQ(handle.get(), nullptr);
                    EXPECT_EQ(scene.closed, 1);
                    a4.quit();
                });
            });
        });
    });
    EXPECT_EQ(scene.guard_calls, 3);
}

// update runs its callback at once while the window lives. It reports WindowGone once the window
// has closed and AppGone once the application itself has ended.
TEST_F(WindowTest, UpdateFailsQuietlyOnceTheWindowIsGone) {
    WindowHandle kept;
    with_window([&](Application& a, Window& w) {
        kept = handle;
        bool ran = false;
        EXPECT_TRUE(kept.update([&](Window&, WindowContext& ctx) {
                            ran = true;
                            EXPECT_FALSE(ctx.is_maximized());
                        }).has_value());
        EXPECT_TRUE(ran);
        scene.allow_close = true;
        // allow_close is set first, so the guard lets this close through and the window is
        // destroyed within the call.
        SendMessageW(w.hwnd, WM_CLOSE, 0, 0);
        auto after = kept.update([&](Window&, WindowContext&) { ADD_FAILURE() << "ran on a closed window"; });
        ASSERT_FALSE(after.has_value());
        EXPECT_EQ(after.error().kind, UiError::Kind::WindowGone);
        a.quit();
    });
    auto gone = kept.update([](Window&, WindowContext&) {});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, UiError::Kind::AppGone);
}

// While frames are requested they keep being built, 20 to 80 per second, and are therefore paced;
// a frame whose output has not changed is not drawn. A scene change shows on the next frame
// without any notification.
TEST_F(WindowTest, UnchangedAnimationFramesAreBuiltButNotDrawn) {
    scene.animate = true;
    with_window([&](Application& a, Window& w) {
        a.timer(500ms, [&](Application& a2) {
            FrameStats first = w.stats;
            a2.timer(1000ms, [&, first](Application& a3) {
                FrameStats second = w.stats;
                EXPECT_GE(second.frames - first.frames, 20u) << "frames keep coming while requested";
                EXPECT_LE(second.frames - first.frames, 80u) << "frames are paced, not a busy loop";
                EXPECT_EQ(second.drawn, first.drawn) << "an unchanged frame is not drawn";
                // A change shows on the next frame, without a notification.
                scene.background = rgb(0x143540);
                a3.timer(200ms, [&, second](Application& a4) {
                    EXPECT_EQ(w.stats.drawn, second.drawn + 1);
                    auto image = w.render_to_image();
                    ASSERT_TRUE(image.has_value()) << image.error().display();
                    // RGBA rows: byte offset (row × width + column) × 4, taken at device pixel
                    // (300, 200), which lies in the body background away from the button at every
                    // expected scale.
                    const auto* p = image.value().rgba.data() + (static_cast<std::size_t>(image.value().width) * 200 + 300) * 4;
                    EXPECT_EQ(p[0], 0x14);
                    EXPECT_EQ(p[1], 0x35);
                    EXPECT_EQ(p[2], 0x40);
                    a4.quit();
                });
            });
        });
    });
}

TEST_F(WindowTest, CurrentFrameRendersToAnImageAndSaves) {
    // The output directory can be overridden through the environment.
    std::string dir = VELMORA_BINARY_DIR;
    if (const char* env = std::getenv("VELMORA_BUILD_DIR"))
        dir = env;
    // The build directory is used as a path under drive Z: so the Windows file functions can reach
    // it.
    std::filesystem::path out = std::filesystem::path("Z:" + dir) / "artifacts" / "ui_win";
    std::filesystem::create_directories(out);
    out /= "window_frame.png";
    // Removed first so the size check at the end only passes if this run wrote the file.
    std::filesystem::remove(out);
    with_window([&](Application& a, Window& w) {
        // The button is given keyboard focus before rendering; the pixel sampled below still shows
        // its plain fill.
        w.interaction.focused = "ok";
        w.interaction.keyboard_input = true;
        auto image = w.render_to_image();
        ASSERT_TRUE(image.has_value()) << image.error().display();
        EXPECT_EQ(image.value().width, w.client_pixels.cx);
        EXPECT_EQ(image.value().height, w.client_pixels.cy);
        // The button at (20, 52) logical, in its colour.
        int x = static_cast<int>(60 * w.scale()), y = static_cast<int>(70 * w.scale());
        const auto* p = image.value().rgba.data() + (static_cast<std::size_t>(y) * image.value().width + x) * 4;
        EXPECT_EQ(p[0], 0x3C);
        EXPECT_EQ(p[1], 0xC8);
        EXPECT_EQ(p[2], 0xE6);
        EXPECT_EQ(p[3], 0xFF);
        auto saved = save_image(a, image.value(), out);
        EXPECT_TRUE(saved.has_value()) << saved.error().display();
        // A file name with an unknown extension fails and leaves no file behind, as checked after
        // the window closes.
        auto bad = save_image(a, image.value(), out.parent_path() / "frame.unknown");
        EXPECT_FALSE(bad.has_value());
        a.quit();
    });
    EXPECT_GT(std::filesystem::file_size(out), 100u);
    EXPECT_FALSE(std::filesystem::exists(out.parent_path() / "frame.unknown"));
}

// The window follows the pointer on screen, but its image never does: a
// screenshot must not depend on where the pointer happens to be.
TEST_F(WindowTest, ImageShowsNeitherHoverNorPressWhereverThePointerIs) {
    // w.drawn is the window's own draw list, which shows hover and press; render_to_image draws
    // the same scene without them.
    with_window([&](Application& a, Window& w) {
        auto drawn_with = [&](Color c) {
            for (const DrawCommand& cmd : w.drawn) {
                const auto* r = std::get_if<DrawRect>(&cmd);
                if (r && std::holds_alternative<Color>(r->fill) && std::get<Color>(r->fill) == c)
                    return true;
            }
            return false;
        };
        auto image_at_button = [&] {
            auto image = w.render_to_image();
            EXPECT_TRUE(image.has_value()) << image.error().display();
            if (!image.has_value())
                return Color{};
            int x = static_cast<int>(60 * w.scale()), y = static_cast<int>(70 * w.scale());
            const auto* p = image.value().rgba.data() + (static_cast<std::size_t>(y) * image.value().width + x) * 4;
            // Rebuilds the colour from the red, green and blue bytes so it can be compared with
            // rgb values.
            return rgb(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
        };
        SendMessageW(w.hwnd, WM_MOUSEMOVE, 0, client_point(w, 60, 70));
        ASSERT_TRUE(w.draw_now().has_value());
        EXPECT_TRUE(drawn_with(rgb(0x62D6EE))) << "the window shows the hover";
        EXPECT_EQ(image_at_button(), rgb(0x3CC8E6));
        SendMessageW(w.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, client_point(w, 60, 70));
        ASSERT_TRUE(w.draw_now().has_value());
        EXPECT_TRUE(drawn_with(rgb(0x25AFCD))) << "the window shows the press";
        EXPECT_EQ(image_at_button(), rgb(0x3CC8E6));
        // Only the image leaves the pointer out: the press still ends in a click.
        SendMessageW(w.hwnd, WM_LBUTTONUP, 0, client_point(w, 60, 70));
        EXPECT_EQ(scene.clicks, 1);
        a.quit();
    });
}

// The system suggests 600×360 at 144 dpi, which is 400×240 at 1.5 times, so the device size
// changes while the logical size stays the same.
TEST_F(WindowTest, DpiChangeScalesTheWindowAndKeepsLogicalPixels) {
    with_window([&](Application& a, Window& w) {
        Size before = w.logical_size();
        RECT r{};
        GetWindowRect(w.hwnd, &r);
        // What the system sends when the window moves to a 150 % display.
        RECT suggested{r.left, r.top, r.left + 600, r.top + 360};
        SendMessageW(w.hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(w.dpi, 144u);
        EXPECT_EQ(w.client_pixels.cx, 600);
        EXPECT_EQ(w.client_pixels.cy, 360);
        EXPECT_EQ(w.logical_size(), before);
        auto image = w.render_to_image();
        ASSERT_TRUE(image.has_value()) << image.error().display();
        EXPECT_EQ(image.value().width, 600);
        // The button (logical x 20..120) at 1.5 times: device x 30..180.
        auto at = [&](int x, int y) {
            return image.value().rgba[(static_cast<std::size_t>(y) * 600 + x) * 4];
        };
        // x 31 and 178 fall inside the button's device span 30..180, while 28 and 182 fall outside
        // it on the 0x1A background.
        EXPECT_EQ(at(31, 100), 0x3C);
        EXPECT_EQ(at(178, 100), 0x3C);
        EXPECT_EQ(at(28, 100), 0x1A);
        EXPECT_EQ(at(182, 100), 0x1A);
        // The hit test follows: the close area is the last 46 logical pixels.
        POINT p{600 - 30, 20};
        ClientToScreen(w.hwnd, &p);
        EXPECT_EQ(SendMessageW(w.hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLOSE);
        a.quit();
    });
}

TEST_F(WindowTest, RefreshAskedDuringARenderIsBuiltWithoutWaitingForInput) {
    // The message loop must not wait (let alone for a garbage timeout) while
    // a window is marked for a new frame.
    scene.self_refreshes = 50;
    // Fifty chained refreshes must all be built within the one-second timer, so the loop cannot be
    // blocking while it waits for input.
    with_window([&](Application& a, Window&) {
        a.timer(1000ms, [&](Application& a2) {
            EXPECT_EQ(scene.self_refreshes, 0);
            a2.quit();
        });
    });
}

// With nothing requested, no frame is built for 700 ms; a single refresh builds exactly one frame.
TEST_F(WindowTest, WithoutRequestsNothingIsRebuilt) {
    with_window([&](Application& a, Window& w) {
        a.timer(300ms, [&](Application& a2) {
            FrameStats first = w.stats;
            a2.timer(700ms, [&, first](Application& a3) {
                EXPECT_EQ(w.stats.frames, first.frames);
                // A refresh (an entity's change) rebuilds once.
                w.refresh();
                a3.timer(200ms, [&, first](Application& a4) {
                    EXPECT_EQ(w.stats.frames, first.frames + 1);
                    a4.quit();
                });
            });
        });
    });
}

TEST_F(WindowTest, EntityChangeRedrawsTheWindow) {
    struct Counter {
        int value = 0;
    };
    std::optional<Entity<Counter>> entity;
    with_window([&](Application& a, Window& w) {
        WindowContext ctx = w.context();
        // The entity's change hook is the window's refresh, so notifying the entity marks the
        // window for a new frame.
        entity.emplace(Entity<Counter>::create(Counter{}, ctx.refresh));
        w.view = [&](WindowContext&) {
            const Counter* c = entity->get();
            return div().w_full().h_full().bg(c && c->value ? rgb(0x3CC8E6) : rgb(0x1A1F28));
        };
        // The view has just been replaced, so a refresh is needed for the new view to be built
        // before the counts are taken.
        w.refresh();
        a.timer(200ms, [&](Application& a2) {
            auto drawn = w.stats.drawn;
            entity->weak().update([](Counter& c, EntityContext& ec) {
                c.value = 1;
                ec.notify();
            });
            a2.timer(200ms, [&, drawn](Application& a3) {
                // The entity's notify leads to exactly one more drawn frame.
                EXPECT_EQ(w.stats.drawn, drawn + 1);
                a3.quit();
            });
        });
    });
    // The hook outlives the window: it fails quietly.
    entity->weak().update([](Counter&, EntityContext& ec) { ec.notify(); });
}

}  // namespace
}  // namespace velmora::ui
