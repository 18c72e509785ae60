/*
 * Builds the title bar as one element tree: a full-width bar that is itself the drag area, with an
 * icon and a label centred by flex layout, and an absolutely positioned group of caption buttons
 * over its right end. The buttons come from kCaptionButtons in table order. title_bar drops the
 * maximise row when asked, and swaps in the restore glyph while the window is maximised. Each
 * button only declares its window-control area and attaches no handler.
 */
#include "kit/title.h"

#include "kit/icons.h"
#include "kit/theme.h"

namespace velmora::kit {

// Row order is the left-to-right order of the buttons, and only close has a different hover
// background from the other two.
const std::array<CaptionButton, 3> kCaptionButtons = {{
    {"minimize", kGlyphMinimize, ui::WindowControl::Minimize, SURFACE},
    {"maximize", kGlyphMaximize, ui::WindowControl::Maximize, SURFACE},
    {"close", kGlyphClose, ui::WindowControl::Close, DANGER_PRESSED},
}};

ui::Element title_bar(const ui::WindowContext& window, bool show_maximize) {
    ui::LinearGradient gradient;
    gradient.angle = 90;
    gradient.stops = {{BG_TITLE_BAR, 0.06f}, {BG_WINDOW, 0.52f}};

    ui::Element bar = ui::div()
                          .relative()
                          .flex_none()
                          .w_full()
                          .h(kTitleBarHeight)
                          .bg(std::move(gradient))
                          .window_control(ui::WindowControl::Drag)
                          .flex()
                          .flex_row()
                          .items_center()
                          .justify_center()
                          .gap(6)
                          .child(icon(Icon::Activity, 14, ACCENT))
                          .child(label(TextStyle::CaptionMedium, TEXT_SECONDARY, "Velmora"));

    // is_maximized is tested before it is called, so a window context without it counts as not
    // maximised.
    const bool maximized = window.is_maximized && window.is_maximized();

    // Absolute positioning keeps the buttons out of the bar's flex flow, so the icon and label
    // stay centred over the full width instead of being pushed aside.
    ui::Element group = ui::div()
                            .absolute()
                            .top(0)
                            .right(0)
                            .h_full()
                            .flex()
                            .flex_row()
                            .font_family(ui::SharedString::from_static(kCaptionFont))
                            .text_size(10)
                            .text_color(TEXT_SECONDARY);
    for (const CaptionButton& row : kCaptionButtons) {
        if (row.area == ui::WindowControl::Maximize && !show_maximize) continue;
        // The restore glyph replaces the maximise glyph only on the maximise row; every other row
        // keeps its table glyph.
        const std::string_view glyph =
            row.area == ui::WindowControl::Maximize && maximized ? kGlyphRestore : row.glyph;
        // Fresh patches are built on each pass because they are moved into that button below.
        ui::StylePatch hover;
        hover.bg(row.hover).color(TEXT_PRIMARY);
        ui::StylePatch pressed;
        pressed.bg(SURFACE_HOVER);
        group.child(ui::div()
                        .id(ui::SharedString::from_static(row.id))
                        .window_control(row.area)
                        .block_pointer()
                        .flex()
                        .items_center()
                        .justify_center()
                        .w(kCaptionButtonWidth)
                        .h_full()
                        .hover(std::move(hover))
                        .pressed(std::move(pressed))
                        .child(ui::text(ui::SharedString::from_static(glyph))));
    }
    return std::move(bar).child(std::move(group));
}

}  // namespace velmora::kit
