// A real window for the interaction test (window_interaction_test.py): a drawn
// title bar with minimise and close buttons, a button that counts clicks, and
// a close guard that refuses the first close. Every 50 ms, from a timer of the
// background executor, it writes its state to the file named by argv[1]
// (key=value lines, replaced in one rename), which the script polls while it
// drives the pointer and keyboard with xdotool.
//
//   window_driver.exe STATE-FILE interact   the scene above
//   window_driver.exe STATE-FILE animate    constant content, an animation
//                                           frame requested on every render
//   window_driver.exe STATE-FILE still      constant content, no requests
//
// A file "STATE-FILE.cmd" holding "bump" changes the content once (animate);
// the heartbeat reads it and the next animation frame shows it.
#include "ui/win/windows_include.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/win/utf16.h"
#include "ui/ui.h"
#include "ui/win/app.h"
#include "ui/win/window.h"

using namespace velmora::ui;

namespace {

// State shared by every callback in this program; the lambdas capture it by reference, and it
// lives in main until after app.run returns and the final write_state runs.
struct Driver {
    std::wstring state_path;
    std::string mode;
    int clicks = 0;
    int keyboard_clicks = 0;
    // Counts closes the guard turned down; the guard refuses only while this is zero, so it never
    // goes above 1.
    int refusals = 0;
    // Zero until the command file says "bump", then 1 for good, so idle_view's background changes
    // exactly once.
    int bumps = 0;
    // Set only in on_window_closed; it stops heartbeat from rescheduling itself and chooses main's
    // exit code.
    bool closed = false;
    // Empty until open_window succeeds; write_state reads it through get() and reports alive=0
    // whenever that gives null.
    WindowHandle window;
};

// The id lets the interaction state name the button in hovered, pressed and focused, and the
// window_control role ties it to the window's minimise or close action. Each button is 46 wide and
// as tall as the title bar.
Element caption_button(const char* id, WindowControl control, Color hover, const char* glyph) {
    return div()
        .id(id)
        .window_control(control)
        .block_pointer()
        .flex()
        .items_center()
        .justify_center()
        .w(46)
        .h_full()
        .hover(StylePatch{}.bg(hover).color(rgb(0xE9EDF3)))
        .pressed(StylePatch{}.bg(rgb(0x384255)))
        .child(text(glyph));
}

// Rebuilt on every render, so the label reads d.clicks as of the last build; it changes only when
// a rebuild follows a click.
Element interact_view(Driver& d) {
    LinearGradient bar{90, {{rgb(0x0D1015), 0.06f}, {rgb(0x1A1F28), 0.52f}}};
    // Drag role on the bar lets a press on it move the window. flex_none keeps its 32 px height
    // inside the column, and the caption buttons sit absolutely at the right edge so the centred
    // title stays centred across the full width.
    Element title = div()
                        .relative()
                        .flex()
                        .items_center()
                        .justify_center()
                        .gap(6)
                        .w_full()
                        .h(32)
                        .flex_none()
                        .bg(bar)
                        .window_control(WindowControl::Drag)
                        .child(div().text_size(12).line_height(16).text_color(rgb(0xA6B0C0)).whitespace_nowrap()
                                   .child(text("Velmora")))
                        .child(div()
                                   .absolute()
                                   .top(0)
                                   .right(0)
                                   .h_full()
                                   .flex()
                                   .font_family("Segoe MDL2 Assets")
                                   .text_size(10)
                                   .text_color(rgb(0xA6B0C0))
                                   .child(caption_button("minimize", WindowControl::Minimize, rgb(0x2C3442),
                                                         "\xEE\xA4\xA1"))
                                   .child(caption_button("close", WindowControl::Close, rgb(0x2E181E),
                                                         "\xEE\xA2\xBB")));
    // A zero-offset shadow used as the ring shown only while focus is visible.
    BoxShadow ring{rgb(0xE9EDF3), 0, 0, 0, 2};
    // Its id "ok" is what write_state looks up with find_node to report where the button is on
    // screen. tab_index(0) lets keyboard focus reach it.
    Element button = div()
                         .id("ok")
                         .flex()
                         .items_center()
                         .justify_center()
                         .w(136)
                         .h(40)
                         .rounded(8)
                         .bg(rgb(0x3CC8E6))
                         .text_color(rgb(0x062129))
                         .text_size(14)
                         .line_height(20)
                         .font_weight(500)
                         .whitespace_nowrap()
                         .tab_index(0)
                         .cursor_pointer()
                         .hover(StylePatch{}.bg(rgb(0x62D6EE)))
                         .pressed(StylePatch{}.bg(rgb(0x25AFCD)))
                         .focus_visible(StylePatch{}.shadow({ring}))
                         .on_click([&d](const ClickEvent& e, WindowContext& ctx) {
                             // Every click is counted, and keyboard-driven ones a second time, so
                             // the script can tell pointer clicks from key presses.
                             ++d.clicks;
                             if (e.keyboard)
                                 ++d.keyboard_clicks;
                             // Without this refresh the label keeps showing the old count until
                             // some other event causes a rebuild.
                             ctx.refresh();
                         })
                         .child(text(SharedString("Нажато: " + std::to_string(d.clicks))));
    // A column: the fixed title bar, then a flex_1 area that takes the remaining height and
    // centres the button.
    return div()
        .w_full()
        .h_full()
        .flex()
        .flex_col()
        .bg(rgb(0x1A1F28))
        .text_color(rgb(0xE9EDF3))
        .child(std::move(title))
        .child(div().flex_1().flex().items_center().justify_center().child(std::move(button)));
}

// In animate mode each build asks for another frame, so rendering never stops; in still mode
// nothing is requested and frames stop once the content is drawn.
Element idle_view(Driver& d, WindowContext& ctx) {
    if (d.mode == "animate")
        ctx.request_animation_frame();
    // The bump shows here on the next animation frame, because this build reads d.bumps afresh.
    return div()
        .w_full()
        .h_full()
        .bg(d.bumps ? rgb(0x3CC8E6) : rgb(0x1A1F28))
        .padding(36)
        .text_color(rgb(0xE9EDF3))
        .child(div().text_size(28).line_height(36).font_weight(600).child(text("Ещё совсем немного")))
        .child(div().text_size(12).line_height(16).child(text("Загружаем Velmora   ·   37,2 из 55,6 МБ")));
}

// Builds the whole report in memory, writes it to a temporary file, then renames it over the state
// file, so a reader sees either the old report or the new one in full.
void write_state(Driver& d) {
    std::ostringstream out;
    Window* w = d.window.get();
    // Written first and in every state, so a report made before the window opens or after it is
    // gone still says whether it is there.
    out << "alive=" << (w ? 1 : 0) << "\n";
    out << "clicks=" << d.clicks << "\nkeyboard_clicks=" << d.keyboard_clicks << "\nrefusals=" << d.refusals
        << "\nclosed=" << (d.closed ? 1 : 0) << "\n";
    // Everything below needs a live window and is left out otherwise.
    if (w) {
        RECT rc{};
        // Screen coordinates including the frame; w and h are differences, for example left 100
        // and right 580 give w=480.
        GetWindowRect(w->hwnd, &rc);
        out << "x=" << rc.left << "\ny=" << rc.top << "\nw=" << rc.right - rc.left << "\nh=" << rc.bottom - rc.top
            << "\n";
        out << "dpi=" << w->dpi << "\n";
        out << "hovered=" << w->interaction.hovered.view() << "\npressed=" << w->interaction.pressed.view()
            << "\nfocused=" << w->interaction.focused.view() << "\nkeyboard=" << (w->interaction.keyboard_input ? 1 : 0)
            << "\n";
        CURSORINFO cursor{};
        // GetCursorInfo requires cbSize to be set before the call.
        cursor.cbSize = sizeof cursor;
        GetCursorInfo(&cursor);
        // LoadCursorW with a null instance returns the shared system hand cursor, so comparing
        // handles tells whether the pointer currently shows that cursor.
        out << "hand=" << (cursor.hCursor == LoadCursorW(nullptr, IDC_HAND) ? 1 : 0) << "\n";
        out << "minimized=" << (IsIconic(w->hwnd) ? 1 : 0) << "\nforeground=" << (GetForegroundWindow() == w->hwnd ? 1 : 0)
            << "\n";
        const FrameStats& s = w->stats;
        out << "frames=" << s.frames << "\ndrawn=" << s.drawn << "\nskipped=" << s.skipped << "\n";
        out << "build_total_us=" << std::chrono::duration_cast<std::chrono::microseconds>(s.build).count()
            << "\ndraw_total_us=" << std::chrono::duration_cast<std::chrono::microseconds>(s.draw).count() << "\n";
        // Averages guarded against division by zero. Build time is divided by every frame, draw
        // time only by frames actually drawn, since skipped frames add no draw time. For example
        // 12000 µs over 40 frames gives build_us=300.
        out << "build_us=" << (s.frames ? std::chrono::duration_cast<std::chrono::microseconds>(s.build).count() / s.frames : 0)
            << "\ndraw_us=" << (s.drawn ? std::chrono::duration_cast<std::chrono::microseconds>(s.draw).count() / s.drawn : 0)
            << "\n";
        // What is on the screen where the button is, read back through GDI.
        if (auto* ok = find_node(w->layout, "ok")) {
            // The layout rect is in unscaled units: 10 is added to land inside the button, then
            // the value is multiplied by the DPI scale and converted to screen pixels. For example
            // x=172 at scale 1.5 gives (172+10)*1.5=273 client pixels.
            POINT p{static_cast<LONG>((ok->rect.x + 10) * w->scale()), static_cast<LONG>((ok->rect.y + 10) * w->scale())};
            ClientToScreen(w->hwnd, &p);
            out << "ok_x=" << p.x << "\nok_y=" << p.y << "\n";
            out << "ok_w=" << static_cast<int>(ok->rect.width * w->scale()) << "\nok_h="
                << static_cast<int>(ok->rect.height * w->scale()) << "\n";
        }
    }
    // Always the last line, so a reader can tell the report is complete.
    out << "end=1\n";
    // The temporary file sits next to the target so the rename stays within one folder.
    std::wstring temp = d.state_path + L".tmp";
    {
        // The inner scope closes the stream before the rename; otherwise the data might not yet be
        // flushed when the file is moved.
        std::ofstream f(std::filesystem::path(temp), std::ios::binary | std::ios::trunc);
        f << out.str();
    }
    // The result is not checked; if the rename fails, the previous report stays in place.
    MoveFileExW(temp.c_str(), d.state_path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Each run schedules the next one, so a single chain of timers runs from the first call until the
// window closes.
void heartbeat(Application& app, Driver& d) {
    if (d.mode == "animate" && d.bumps == 0) {
        std::ifstream cmd(std::filesystem::path(d.state_path + L".cmd"));
        std::string word;
        // A missing or empty command file makes the read fail, and nothing changes.
        if (cmd >> word && word == "bump")
            d.bumps = 1;  // the next animation frame shows it, without a refresh
    }
    write_state(d);
    // Slower while idle, so the driver's own work stays out of the CPU figures.
    auto period = std::chrono::milliseconds(d.mode == "interact" ? 50 : 250);
    // Once closed the chain ends; on_window_closed has already written the final report.
    if (!d.closed)
        app.timer(period, [&d](Application& a) { heartbeat(a, d); });
}

}  // namespace

// Exit codes: 2 for too few arguments, 0 only if the window was closed, 1 otherwise, for example
// when open_window failed.
int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    Driver d;
    d.state_path = velmora::utf8_to_utf16(argv[1]);
    d.mode = argv[2];
    Application app(AssetSource{});
    // Marks closed before writing, so the last report carries closed=1, then ends the run loop.
    app.on_window_closed([&d](Application& a) {
        d.closed = true;
        write_state(d);
        a.quit();
    });
    auto run = app.run([&d](Application& a) {
        WindowOptions options;
        options.title = "Velmora test window";
        options.size = {480, 300};
        // The builder installs the close guard and picks the render function. Any mode other than
        // "interact" gets idle_view, including unknown words.
        auto opened = open_window(a, options, [&d](WindowContext& ctx) -> View {
            // Refuses the first close, allows the next.
            ctx.window->set_close_guard([&d](WindowContext&) {
                // The first close is refused and counted; every later one is allowed.
                if (d.refusals == 0) {
                    ++d.refusals;
                    return false;
                }
                return true;
            });
            if (d.mode == "interact")
                return [&d](WindowContext&) { return interact_view(d); };
            return [&d](WindowContext& c) { return idle_view(d, c); };
        });
        // On failure d.window stays empty and closed stays false, so the final report says alive=0
        // and main returns 1.
        if (!opened.has_value()) {
            std::fprintf(stderr, "open_window: %s\n", opened.error().display().c_str());
            a.quit();
            return;
        }
        d.window = opened.value();
        a.activate();
        // The first heartbeat runs at once, writing the state and starting the timer chain.
        heartbeat(a, d);
    });
    // Runs after the loop ends, whether the window closed or never opened.
    write_state(d);
    return d.closed ? 0 : 1;
}
