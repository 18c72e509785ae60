// One top-level window of the Win32 back end: the window record, its options
// and the weak handle that tasks use to reach it.
//
// The window has no system frame: WM_NCCALCSIZE gives the whole window to the
// client area and the program draws its own title bar. The system hit test
// is answered from the elements' window-control areas (drag → HTCAPTION,
// minimise / maximise / close → the caption-button codes).
//
// Every frame: view(ctx) builds the element tree, layout() places it in the
// client area (logical pixels), paint() makes the draw list under the
// window's interaction state, and the renderer draws it, unless it equals the
// list drawn last (then nothing is drawn or presented).
//
// Ownership: the Application owns its windows; a window is destroyed when it
// closes (after its close guard allowed it) or when the application quits.
// Code keeps WindowHandle (weak), never Window*. UI thread only.
#pragma once

#include "ui/win/windows_include.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/win/unique_handle.h"
#include "ui/draw_list.h"
#include "ui/element.h"
#include "ui/error.h"
#include "ui/geometry.h"
#include "ui/interaction.h"
#include "ui/layout.h"
#include "ui/win/app.h"
#include "ui/win/graphics.h"

struct IDXGISwapChain1;

namespace velmora::ui {

// Builds the window's root element; called on every frame. It may request
// an animation frame or refresh, but must not close its own window.
using View = std::function<Element(WindowContext&)>;
// Asked whenever the user or the system asks the window to close (caption
// button, system menu, Alt+F4); false keeps it open. A quit from code does
// not ask.
using CloseGuard = std::function<bool(WindowContext&)>;

struct WindowOptions {
    std::string title;              // shown by the system (taskbar, Alt+Tab)
    Size size{624, 428};            // logical pixels, cut to the primary display, centred on it
    bool focus = true;              // false: shown without activation
    bool resizable = false;         // sizing border and maximise box
    bool minimizable = true;
};

// The bounds of a window of `size` device pixels centred on `display`, each
// side cut to the display's; at (0, 0) with the full size without a display.
RECT centred_bounds(SIZE size, std::optional<RECT> display);

struct Window;

// A weak reference to a window: fails quietly once the window or the
// application is gone.
struct WindowHandle {
    std::weak_ptr<AppCore> app;
    std::uint64_t id = 0;

    // The window, or nullptr when it (or its application) is gone.
    Window* get() const;
    // Runs f with the window and its context; an error when it is gone.
    Result<void, UiError> update(const std::function<void(Window&, WindowContext&)>& f) const;
};

// Per-frame figures, for tests and benchmarks.
struct FrameStats {
    std::uint64_t frames = 0;          // trees built, laid out and painted
    std::uint64_t drawn = 0;           // frames drawn and presented
    std::uint64_t skipped = 0;         // frames whose draw list equalled the last one
    std::chrono::nanoseconds build{};  // view + layout + paint, summed
    std::chrono::nanoseconds draw{};   // Direct2D drawing and present, summed
};

struct Window {
    Application* app = nullptr;
    std::uint64_t id = 0;
    HWND hwnd = nullptr;
    UINT dpi = 96;
    WindowOptions options;
    View view;
    CloseGuard close_guard;

    // The current frame: the tree and its layout (the layout points into the
    // tree), the interaction state, and the list drawn last.
    Element tree;
    Layout layout;
    bool has_layout = false;
    InteractionState interaction;
    DrawList drawn;
    bool has_drawn = false;
    SvgCache svgs;
    TextMeasurer measurer;

    // Frame scheduling.
    bool dirty = true;                 // the tree must be built again
    bool animation_requested = false;  // the last render asked for the next frame
    std::chrono::steady_clock::time_point next_frame{};
    std::chrono::nanoseconds frame_period{16'666'667};
    bool in_size_move = false;         // a modal move loop runs; frames come from WM_TIMER

    // Caption-button press (handled here, not by DefWindowProc).
    WindowControl pressed_control = WindowControl::None;
    Point pointer;                 // last pointer position, client logical pixels
    bool pointer_inside = false;   // the pointer is over the window
    bool tracking_leave = false;
    bool tracking_nc_leave = false;

    // Drawing.
    ComPtr<IDXGISwapChain1> swap_chain;
    ComPtr<ID2D1Bitmap1> target;
    std::uint64_t device_generation = 0;
    UINT buffer_width = 0;
    UINT buffer_height = 0;

    // The client area in device pixels and whether the window is minimised,
    // kept from WM_SIZE: asking the system on every frame costs a server
    // round trip under Wine.
    SIZE client_pixels{0, 0};
    bool minimized = false;

    HICON icon_big = nullptr;
    HICON icon_small = nullptr;
    FrameStats stats;

    WindowHandle handle() const;
    WindowContext context();
    float scale() const { return dpi / 96.0f; }
    // Client area in logical pixels.
    Size logical_size() const;

    bool is_maximized() const;
    void set_close_guard(CloseGuard guard) { close_guard = std::move(guard); }
    // Draw again soon (entity change hooks call this through the context).
    void refresh();
    void request_animation_frame() { animation_requested = true; }

    // Builds the tree from the current state and draws it now.
    Result<void, UiError> draw_now();
    // The current frame (built from the current state first) as an 8-bit
    // RGBA image of the client area's device pixels, without the hover and
    // press styles of the pointer, whatever it does (focus stays).
    Result<Image, UiError> render_to_image();
};

// Opens a window. `build` runs once, while the window is being created (its
// context already works), and gives the view; the window is drawn once from
// it before open_window returns.
Result<WindowHandle, UiError> open_window(Application& app, WindowOptions options,
                                          const std::function<View(WindowContext&)>& build);

// Encodes and writes `image` in the format `path`'s extension names (.png,
// .bmp, .jpg / .jpeg, .tif / .tiff), replacing the file in one rename; a
// failure writes nothing.
Result<void, UiError> save_image(Application& app, const Image& image, const std::filesystem::path& path);

// Draws `draw_list` offscreen into an image of `logical` size at `scale`.
Result<Image, UiError> render_draw_list(Graphics& graphics, const DrawList& draw_list, Size logical, float scale);

// A TextMeasurer over DirectWrite: layout measures with it and the renderer
// draws with the same settings.
TextMeasurer direct_write_measurer(TextSystem& text);

}  // namespace velmora::ui
