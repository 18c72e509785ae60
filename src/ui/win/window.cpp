#include "ui/win/window.h"

#include "ui/win/windows_include.h"
#include <windowsx.h>
#include <dwmapi.h>
#include <dxgi1_2.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>

#include "base/win/utf16.h"
#include "ui/win/app_core.h"
#include "ui/win/renderer.h"
#include "ui/win/win_errors.h"

namespace velmora::ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t kWindowClass[] = L"VelmoraUiWindow";
constexpr UINT_PTR kMoveLoopTimer = 1;

void set_dpi_awareness_once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Per-monitor v2 first. Wine refuses it (ERROR_INVALID_PARAMETER), and a
    // manifest that already set the awareness makes it fail as well: neither
    // is fatal, the older per-monitor call and the system default remain.
    if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

std::chrono::nanoseconds display_frame_period() {
    DWM_TIMING_INFO timing{};
    timing.cbSize = sizeof timing;
    if (SUCCEEDED(DwmGetCompositionTimingInfo(nullptr, &timing)) && timing.rateRefresh.uiNumerator > 0 &&
        timing.rateRefresh.uiDenominator > 0) {
        double hz = static_cast<double>(timing.rateRefresh.uiNumerator) / timing.rateRefresh.uiDenominator;
        if (hz >= 20 && hz <= 500)
            return std::chrono::nanoseconds(static_cast<long long>(1e9 / hz));
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency >= 20 &&
        mode.dmDisplayFrequency <= 500)
        return std::chrono::nanoseconds(1'000'000'000LL / mode.dmDisplayFrequency);
    return std::chrono::nanoseconds(16'666'667);
}

Window* window_of(HWND hwnd) { return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// A point of the client area in logical pixels.
Point to_logical(const Window& w, POINT client) {
    return Point{client.x / w.scale(), client.y / w.scale()};
}

Point screen_to_logical(const Window& w, POINT screen) {
    ScreenToClient(w.hwnd, &screen);
    return to_logical(w, screen);
}

void remove_window(Window& w);

// --- drawing ---

Result<void, UiError> make_swap_chain(Window& w, Graphics& g, UINT width, UINT height) {
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    HRESULT hr = g.dxgi->GetAdapter(adapter.put());
    if (SUCCEEDED(hr))
        hr = adapter->GetParent(__uuidof(IDXGIFactory2), factory.put_void());
    if (FAILED(hr))
        return fail(com_error(hr, "IDXGIAdapter::GetParent"));
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    if (FAILED(hr = factory->CreateSwapChainForHwnd(g.d3d.get(), w.hwnd, &desc, nullptr, nullptr, w.swap_chain.put())))
        return fail(com_error(hr, "CreateSwapChainForHwnd"));
    factory->MakeWindowAssociation(w.hwnd, DXGI_MWA_NO_ALT_ENTER);
    w.buffer_width = width;
    w.buffer_height = height;
    w.device_generation = g.device_generation;
    return {};
}

bool device_lost(HRESULT hr) {
    return hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET) || hr == static_cast<HRESULT>(DXGI_ERROR_DEVICE_REMOVED) ||
               hr == static_cast<HRESULT>(DXGI_ERROR_DEVICE_RESET);
}

Result<void, UiError> present(Window& w, const DrawList& list) {
    AppCore& core = *core_of(*w.app);
    Graphics* g = VELMORA_TRY(graphics_of(core));
    VELMORA_TRY(ensure_device(*g));
    UINT width = static_cast<UINT>(std::max<LONG>(1, w.client_pixels.cx));
    UINT height = static_cast<UINT>(std::max<LONG>(1, w.client_pixels.cy));
    if (w.swap_chain.is_valid() && w.device_generation != g->device_generation) {
        w.target.reset();
        w.swap_chain.reset();
    }
    if (!w.swap_chain.is_valid())
        VELMORA_TRY(make_swap_chain(w, *g, width, height));
    HRESULT hr = S_OK;
    if (width != w.buffer_width || height != w.buffer_height) {
        w.target.reset();
        if (FAILED(hr = w.swap_chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0)))
            return fail(com_error(hr, "ResizeBuffers"));
        w.buffer_width = width;
        w.buffer_height = height;
    }
    float dpi = static_cast<float>(w.dpi);
    if (!w.target.is_valid()) {
        ComPtr<IDXGISurface> surface;
        if (FAILED(hr = w.swap_chain->GetBuffer(0, __uuidof(IDXGISurface), surface.put_void())))
            return fail(com_error(hr, "IDXGISwapChain::GetBuffer"));
        D2D1_BITMAP_PROPERTIES1 props{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, dpi, dpi,
                                      D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, nullptr};
        if (FAILED(hr = g->dc->CreateBitmapFromDxgiSurface(surface.get(), &props, w.target.put())))
            return fail(com_error(hr, "CreateBitmapFromDxgiSurface"));
    }
    g->dc->SetTarget(w.target.get());
    g->dc->SetDpi(dpi, dpi);
    g->dc->BeginDraw();
    g->dc->Clear(D2D1::ColorF(0, 0, 0, 1));
    render_commands(*g, list);
    hr = g->dc->EndDraw();
    g->dc->SetTarget(nullptr);
    if (SUCCEEDED(hr))
        hr = w.swap_chain->Present(1, 0);
    if (FAILED(hr)) {
        if (device_lost(hr)) {
            // Made again on the next frame, with new swap chains.
            w.target.reset();
            w.swap_chain.reset();
            drop_device(*g);
            w.dirty = true;
        }
        return fail(com_error(hr, "Direct2D EndDraw / Present"));
    }
    return {};
}

// What a frame shows of the interaction: everything, or for a picture of
// the window, nothing of where the pointer happens to rest or of a button
// held down (focus stays).
enum class PointerShown { Yes, No };

// Builds the tree from the view, lays it out and paints the draw list.
DrawList build_frame(Window& w, PointerShown pointer = PointerShown::Yes) {
    auto start = Clock::now();
    w.dirty = false;
    w.animation_requested = false;
    WindowContext ctx = w.context();
    w.has_layout = false;
    w.tree = w.view ? w.view(ctx) : div();
    w.layout = layout(w.tree, w.logical_size(), w.measurer);
    w.has_layout = true;
    // The tree under a resting pointer may have changed (a new screen): the
    // hover follows what is under the pointer now.
    // The last position seen is used: asking the system where the cursor is
    // and which window is under it costs about a millisecond per frame under
    // Wine (a round trip to the X server).
    if (w.pointer_inside)
        pointer_move(w.interaction, w.layout, w.pointer);
    DrawList list;
    if (pointer == PointerShown::Yes) {
        list = paint(w.layout, w.interaction, &w.svgs);
    } else {
        InteractionState at_rest = w.interaction;
        at_rest.hovered = SharedString();
        at_rest.pressed = SharedString();
        list = paint(w.layout, at_rest, &w.svgs);
    }
    ++w.stats.frames;
    w.stats.build += Clock::now() - start;
    return list;
}

// One frame: built always; drawn and presented only when its draw list
// differs from the one on screen (or `force`, after the system asked for a
// paint). Under Wine every presented frame is drawn by a software rasteriser.
void run_frame(Window& w, bool force) {
    if (!w.hwnd)
        return;
    auto start = Clock::now();
    if (w.minimized) {
        // Nothing is shown and nothing is built: an animation pauses, and
        // restoring the window (WM_SIZE) builds the next frame.
        w.dirty = false;
        w.animation_requested = false;
        return;
    }
    DrawList list = build_frame(w);
    if (!force && w.has_drawn && list == w.drawn) {
        ++w.stats.skipped;
    } else {
        auto draw_start = Clock::now();
        auto drawn = present(w, list);
        w.stats.draw += Clock::now() - draw_start;
        if (drawn.has_value()) {
            ++w.stats.drawn;
            w.drawn = std::move(list);
            w.has_drawn = true;
        } else {
            w.has_drawn = false;
        }
    }
    if (w.animation_requested)
        w.next_frame = start + w.frame_period;
}

// --- input ---

void refresh_if(Window& w, bool changed) {
    if (changed)
        w.refresh();
}

// Calls the click listener of the clicked element. The listener may close the
// window (quit), so it is copied out of the tree and the window is not
// touched afterwards.
void dispatch_click(Window& w, const ClickEvent& click) {
    const ClickListener* found = find_click_listener(w.layout, click.id);
    if (!found || !*found)
        return;
    ClickListener listener = *found;
    WindowContext ctx = w.context();
    listener(click, ctx);
}

void track_leave(Window& w, bool nonclient) {
    bool& tracking = nonclient ? w.tracking_nc_leave : w.tracking_leave;
    if (tracking)
        return;
    TRACKMOUSEEVENT tme{sizeof tme, static_cast<DWORD>(TME_LEAVE | (nonclient ? TME_NONCLIENT : 0)), w.hwnd, 0};
    tracking = TrackMouseEvent(&tme) != FALSE;
}

WindowControl control_of_hit(WPARAM hit) {
    switch (hit) {
    case HTMINBUTTON:
        return WindowControl::Minimize;
    case HTMAXBUTTON:
        return WindowControl::Maximize;
    case HTCLOSE:
        return WindowControl::Close;
    default:
        return WindowControl::None;
    }
}

LRESULT hit_code(WindowControl control) {
    switch (control) {
    case WindowControl::None:
        return HTCLIENT;
    case WindowControl::Drag:
        return HTCAPTION;
    case WindowControl::Minimize:
        return HTMINBUTTON;
    case WindowControl::Maximize:
        return HTMAXBUTTON;
    case WindowControl::Close:
        return HTCLOSE;
    }
    return HTCLIENT;
}

void caption_action(Window& w, WindowControl control) {
    switch (control) {
    case WindowControl::None:
    case WindowControl::Drag:
        return;
    case WindowControl::Minimize:
        PostMessageW(w.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    case WindowControl::Maximize:
        PostMessageW(w.hwnd, WM_SYSCOMMAND, IsZoomed(w.hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return;
    case WindowControl::Close:
        // Through WM_CLOSE, so the close guard is asked.
        PostMessageW(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
}

void handle_key(Window& w, WPARAM key, LPARAM lparam) {
    bool repeat = (lparam & (1 << 30)) != 0;
    switch (key) {
    case VK_TAB:
        refresh_if(w, focus_next(w.interaction, w.layout, GetKeyState(VK_SHIFT) < 0));
        return;
    case VK_RETURN:
    case VK_SPACE: {
        if (repeat)  // a held key activates once
            return;
        key_input(w.interaction);
        auto click = activate_focused(w.interaction, w.layout);
        w.refresh();
        if (click)
            dispatch_click(w, *click);
        return;
    }
    default:
        refresh_if(w, key_input(w.interaction));
        return;
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* w = static_cast<Window*>(create->lpCreateParams);
        w->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    Window* w = window_of(hwnd);
    if (!w)
        return DefWindowProcW(hwnd, msg, wparam, lparam);

    switch (msg) {
    case WM_NCCALCSIZE:
        // The client area is the whole window: no system frame or caption.
        // 0 for both wParam values: handling only TRUE leaves Wine's own
        // caption and frame on the window.
        return 0;

    case WM_NCACTIVATE:
        // Nothing of the non-client area is drawn by the system; keep
        // DefWindowProc from painting a caption over ours on activation.
        return TRUE;

    case WM_NCHITTEST: {
        if (!w->has_layout)
            return HTCLIENT;
        POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        return hit_code(hit_test(w->layout, screen_to_logical(*w, screen)).control);
    }

    case WM_SETCURSOR: {
        // Hit-test here and now: WM_SETCURSOR arrives before WM_MOUSEMOVE, so
        // a cursor chosen from the hover state would lag one event behind.
        if (LOWORD(lparam) == HTCLIENT && w->has_layout) {
            POINT cursor;
            GetCursorPos(&cursor);
            Cursor c = hit_test(w->layout, screen_to_logical(*w, cursor)).cursor;
            SetCursor(LoadCursorW(nullptr, c == Cursor::PointingHand ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        if (LOWORD(lparam) == HTCAPTION || LOWORD(lparam) == HTMINBUTTON || LOWORD(lparam) == HTMAXBUTTON ||
            LOWORD(lparam) == HTCLOSE) {
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        break;
    }

    case WM_MOUSEMOVE: {
        track_leave(*w, false);
        w->pointer = to_logical(*w, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        w->pointer_inside = true;
        if (w->has_layout)
            refresh_if(*w, pointer_move(w->interaction, w->layout, w->pointer));
        return 0;
    }

    case WM_NCMOUSEMOVE: {
        // Over the drawn caption and its buttons the system sends the
        // non-client messages; their hover styles follow these.
        track_leave(*w, true);
        POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        w->pointer = screen_to_logical(*w, screen);
        w->pointer_inside = true;
        if (w->has_layout) {
            refresh_if(*w, pointer_move(w->interaction, w->layout, w->pointer));
            if (w->pressed_control != WindowControl::None && control_of_hit(wparam) != w->pressed_control) {
                w->pressed_control = WindowControl::None;
                refresh_if(*w, pointer_cancel(w->interaction));
            }
        }
        break;
    }

    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE: {
        (msg == WM_MOUSELEAVE ? w->tracking_leave : w->tracking_nc_leave) = false;
        // Moving between the client part and a caption area sends a leave of
        // one kind before the move of the other: only a pointer outside the
        // window has left.
        POINT cursor;
        GetCursorPos(&cursor);
        if (WindowFromPoint(cursor) == hwnd) {
            w->pointer = screen_to_logical(*w, cursor);
            if (w->has_layout)
                refresh_if(*w, pointer_move(w->interaction, w->layout, w->pointer));
        } else {
            w->pointer_inside = false;
            if (msg == WM_NCMOUSELEAVE && w->pressed_control != WindowControl::None) {
                w->pressed_control = WindowControl::None;
                refresh_if(*w, pointer_cancel(w->interaction));
            }
            refresh_if(*w, pointer_leave(w->interaction));
        }
        return 0;
    }

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {  // a quick second press is a press like any other
        SetCapture(hwnd);
        if (w->has_layout)
            refresh_if(*w, pointer_down(w->interaction, w->layout,
                                        to_logical(*w, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})));
        return 0;
    }

    case WM_LBUTTONUP: {
        std::optional<ClickEvent> click;
        if (w->has_layout)
            click = pointer_up(w->interaction, w->layout,
                               to_logical(*w, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
        // After pointer_up: releasing the capture sends WM_CAPTURECHANGED,
        // which cancels a press still held.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        w->refresh();
        if (click)
            dispatch_click(*w, *click);
        return 0;
    }

    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lparam) != hwnd && !w->interaction.pressed.empty() &&
            w->pressed_control == WindowControl::None)
            refresh_if(*w, pointer_cancel(w->interaction));
        return 0;

    case WM_NCLBUTTONDBLCLK:
        // A quick second press on a caption button is a press; on the caption
        // of a fixed-size window it does nothing (no maximise).
        if (control_of_hit(wparam) == WindowControl::None)
            return w->options.resizable ? DefWindowProcW(hwnd, msg, wparam, lparam) : 0;
        [[fallthrough]];
    case WM_NCLBUTTONDOWN: {
        // The caption buttons are ours: left to DefWindowProc, Wine paints a
        // classic button over the drawn bar. Press here, act on the release.
        WindowControl control = control_of_hit(wparam);
        if (control == WindowControl::None) {
            // A caption button press that never saw its release is over.
            w->pressed_control = WindowControl::None;
            break;  // HTCAPTION: DefWindowProc runs the move loop
        }
        w->pressed_control = control;
        if (w->has_layout) {
            POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            refresh_if(*w, pointer_down(w->interaction, w->layout, screen_to_logical(*w, screen)));
        }
        return 0;
    }

    case WM_NCLBUTTONUP: {
        WindowControl control = control_of_hit(wparam);
        WindowControl pressed = std::exchange(w->pressed_control, WindowControl::None);
        if (pressed == WindowControl::None && control == WindowControl::None)
            break;
        refresh_if(*w, pointer_cancel(w->interaction));
        if (control != WindowControl::None && control == pressed)
            caption_action(*w, control);
        return 0;
    }

    case WM_KEYDOWN:
        handle_key(*w, wparam, lparam);
        return 0;

    case WM_CLOSE: {
        // The user or the system asks (caption button, system menu, Alt+F4).
        if (w->close_guard) {
            WindowHandle handle = w->handle();
            WindowContext ctx = w->context();
            bool allow = w->close_guard(ctx);
            if (!allow || !handle.get())
                return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    }

    case WM_DESTROY:
        KillTimer(hwnd, kMoveLoopTimer);
        w->target.reset();
        w->swap_chain.reset();
        return 0;

    case WM_NCDESTROY:
        remove_window(*w);
        return 0;

    case WM_DPICHANGED: {
        w->dpi = HIWORD(wparam);
        auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        w->target.reset();
        w->refresh();
        return 0;
    }

    case WM_SIZE:
        w->minimized = wparam == SIZE_MINIMIZED;
        if (!w->minimized)
            w->client_pixels = SIZE{LOWORD(lparam), HIWORD(lparam)};
        w->refresh();
        return 0;

    case WM_ERASEBKGND:
        return 1;

    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        // Drawn here and not re-invalidated: animation frames are paced from
        // the message loop (re-invalidating inside WM_PAINT starves WM_TIMER).
        run_frame(*w, true);
        return 0;
    }

    case WM_ENTERSIZEMOVE:
        // The move loop runs its own message loop; frames come from a timer
        // until it ends.
        w->in_size_move = true;
        SetTimer(hwnd, kMoveLoopTimer,
                 static_cast<UINT>(std::max<long long>(
                     1, std::chrono::duration_cast<std::chrono::milliseconds>(w->frame_period).count())),
                 nullptr);
        return 0;

    case WM_EXITSIZEMOVE:
        w->in_size_move = false;
        KillTimer(hwnd, kMoveLoopTimer);
        return 0;

    case WM_TIMER:
        if (wparam == kMoveLoopTimer) {
            auto due = next_frame_due(*w);
            if (due && *due <= Clock::now())
                run_frame(*w, false);
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void remove_window(Window& w) {
    SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, 0);
    if (w.icon_big)
        DestroyIcon(w.icon_big);
    if (w.icon_small)
        DestroyIcon(w.icon_small);
    w.icon_big = w.icon_small = nullptr;
    w.hwnd = nullptr;
    AppCore& core = *core_of(*w.app);
    auto it = std::find_if(core.windows.begin(), core.windows.end(),
                           [&](const std::unique_ptr<Window>& p) { return p.get() == &w; });
    if (it == core.windows.end())
        return;
    std::unique_ptr<Window> owned = std::move(*it);
    core.windows.erase(it);
    // Observers may quit the application (and so close other windows).
    auto observers = core.closed_observers;
    for (auto& observer : observers)
        if (core.owner)
            observer(*core.owner);
}

bool register_class_once() {
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;  // no CS_DBLCLKS: every press is a press
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = nullptr;  // chosen in WM_SETCURSOR
    wc.lpszClassName = kWindowClass;
    registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

void load_icons(Window& w) {
    // Icon group 1 of the executable, when it has one.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    int big = GetSystemMetricsForDpi(SM_CXICON, w.dpi);
    int small = GetSystemMetricsForDpi(SM_CXSMICON, w.dpi);
    w.icon_big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, big, big, LR_DEFAULTCOLOR));
    w.icon_small =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, small, small, LR_DEFAULTCOLOR));
    if (w.icon_big)
        SendMessageW(w.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(w.icon_big));
    if (w.icon_small)
        SendMessageW(w.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(w.icon_small));
}

}  // namespace

// --- shared with app.cpp ---

Result<Graphics*, UiError> graphics_of(AppCore& core) {
    if (!core.graphics) {
        auto made = make_graphics();
        if (!made.has_value())
            return fail(std::move(made).error());
        core.graphics = std::move(made).value();
    }
    return core.graphics.get();
}

std::optional<Clock::time_point> next_frame_due(const Window& w) {
    if (!w.hwnd)
        return std::nullopt;
    if (w.dirty)
        return Clock::time_point::min();
    if (w.animation_requested)
        return w.next_frame;
    return std::nullopt;
}

void run_due_frame(Window& w, Clock::time_point now) {
    if (w.in_size_move)
        return;  // the move loop's timer draws
    auto due = next_frame_due(w);
    if (due && *due <= now)
        run_frame(w, false);
}

void destroy_window_now(Window& w) {
    if (w.hwnd)
        DestroyWindow(w.hwnd);  // WM_NCDESTROY removes the record
    else
        remove_window(w);
}

void Application::activate() {
    for (auto& w : core->windows) {
        if (!w->hwnd)
            continue;
        if (IsIconic(w->hwnd))
            ShowWindow(w->hwnd, SW_RESTORE);
        SetForegroundWindow(w->hwnd);
        BringWindowToTop(w->hwnd);
        return;
    }
}

// --- public ---

RECT centred_bounds(SIZE size, std::optional<RECT> display) {
    if (!display || display->right <= display->left || display->bottom <= display->top)
        return RECT{0, 0, size.cx, size.cy};
    LONG dw = display->right - display->left;
    LONG dh = display->bottom - display->top;
    LONG w = std::min(size.cx, dw);
    LONG h = std::min(size.cy, dh);
    LONG x = display->left + (dw - w) / 2;
    LONG y = display->top + (dh - h) / 2;
    return RECT{x, y, x + w, y + h};
}

Window* WindowHandle::get() const {
    auto core = app.lock();
    if (!core || core->quitting)
        return nullptr;
    for (auto& w : core->windows)
        if (w->id == id && w->hwnd)
            return w.get();
    return nullptr;
}

Result<void, UiError> WindowHandle::update(const std::function<void(Window&, WindowContext&)>& f) const {
    if (auto core = app.lock(); !core || core->quitting)
        return fail(app_gone("window update"));
    Window* w = get();
    if (!w)
        return fail(window_gone("window update"));
    WindowContext ctx = w->context();
    f(*w, ctx);
    return {};
}

WindowHandle Window::handle() const { return WindowHandle{app ? app->core : nullptr, id}; }

WindowContext Window::context() {
    WindowContext ctx;
    ctx.app = app;
    ctx.window = this;
    // The closures reach the window through its weak handle: an entity's
    // change hook may outlive the window.
    WindowHandle h = handle();
    ctx.quit = [core = h.app] {
        if (auto c = core.lock(); c && c->owner)
            c->owner->quit();
    };
    ctx.refresh = [h] {
        if (Window* w = h.get())
            w->refresh();
    };
    ctx.request_animation_frame = [h] {
        if (Window* w = h.get())
            w->request_animation_frame();
    };
    ctx.is_maximized = [h] {
        Window* w = h.get();
        return w && w->is_maximized();
    };
    return ctx;
}

Size Window::logical_size() const {
    return Size{client_pixels.cx / scale(), client_pixels.cy / scale()};
}

bool Window::is_maximized() const { return hwnd && IsZoomed(hwnd); }

void Window::refresh() { dirty = true; }

Result<void, UiError> Window::draw_now() {
    if (!hwnd)
        return fail(window_gone("draw"));
    DrawList list = build_frame(*this);
    VELMORA_TRY(present(*this, list));
    ++stats.drawn;
    drawn = std::move(list);
    has_drawn = true;
    return {};
}

Result<Image, UiError> Window::render_to_image() {
    if (!hwnd)
        return fail(window_gone("render to image"));
    DrawList list = build_frame(*this, PointerShown::No);
    Graphics* g = VELMORA_TRY(graphics_of(*core_of(*app)));
    int width = std::max<LONG>(1, client_pixels.cx);
    int height = std::max<LONG>(1, client_pixels.cy);
    return render_offscreen(*g, width, height, scale(), [&](Graphics& gr) { render_commands(gr, list); });
}

Result<void, UiError> save_image(Application& app, const Image& image, const std::filesystem::path& path) {
    Graphics* g = VELMORA_TRY(graphics_of(*core_of(app)));
    return save_image(*g, image, path.wstring());
}

Result<WindowHandle, UiError> open_window(Application& app, WindowOptions options,
                                          const std::function<View(WindowContext&)>& build) {
    set_dpi_awareness_once();
    if (!register_class_once())
        return fail(os_error(GetLastError(), "RegisterClassExW"));
    AppCore& core = *core_of(app);
    Graphics* g = VELMORA_TRY(graphics_of(core));

    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    w.app = &app;
    w.id = core.next_window_id++;
    w.options = std::move(options);
    w.measurer = direct_write_measurer(g->text);
    w.svgs.source = app.assets();
    w.frame_period = display_frame_period();
    core.windows.push_back(std::move(owned));

    // Centred on the primary display, in its device pixels.
    std::optional<RECT> display;
    UINT dpi = 96;
    if (HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL)) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(primary, &info))
            display = info.rcMonitor;
        UINT dx = 96, dy = 96;
        if (SUCCEEDED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dx, &dy)) && dx > 0)
            dpi = dx;
    }
    SIZE size{static_cast<LONG>(std::lround(w.options.size.width * dpi / 96.0f)),
              static_cast<LONG>(std::lround(w.options.size.height * dpi / 96.0f))};
    RECT bounds = centred_bounds(size, display);

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (w.options.minimizable)
        style |= WS_MINIMIZEBOX;
    if (w.options.resizable)
        style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    std::wstring title = utf8_to_utf16(w.options.title);
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, title.c_str(), style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), &w);
    if (!hwnd) {
        DWORD error = GetLastError();
        remove_window(w);
        return fail(os_error(error, "CreateWindowExW"));
    }
    w.dpi = GetDpiForWindow(hwnd);
    if (w.dpi == 0)
        w.dpi = dpi;
    // Applies WM_NCCALCSIZE to the new window: the frame goes now, not at the
    // first resize.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(hwnd, &client);
    w.client_pixels = SIZE{client.right - client.left, client.bottom - client.top};
    load_icons(w);

    WindowHandle handle = w.handle();
    WindowContext ctx = w.context();
    View view = build(ctx);
    Window* alive = handle.get();
    if (!alive)
        return fail(window_gone("open window"));
    alive->view = std::move(view);
    // The first frame: built now, drawn if the display allows (without an X
    // display Direct2D draws nothing under Wine; WM_PAINT tries again).
    (void)alive->draw_now();
    ShowWindow(hwnd, alive->options.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (alive->options.focus)
        SetForegroundWindow(hwnd);
    return handle;
}

}  // namespace velmora::ui
