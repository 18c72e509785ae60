/*
 * Builds the kit's button and small widgets as new ui::Element trees. button combines three
 * inputs: colours by variant, height, padding and text style by size, and a forced state that
 * overrides the resting background and text colour. Unless the button is disabled, it also
 * attaches hover, pressed and focus-visible patches, which the window applies from live
 * interaction. checkbox, progress_bar, divider and spacer are fixed compositions with no
 * interaction styles.
 */
#include "kit/components.h"

#include <cmath>
#include <utility>

namespace velmora::kit {
namespace {

struct SizeMetrics {
    float height;
    float padding_x;
    TextStyle text;  // whose metrics the label takes
};

// The trailing return covers values outside the enumeration, such as a cast byte, and gives them
// Medium's metrics.
SizeMetrics size_metrics(ButtonSize size) {
    switch (size) {
        case ButtonSize::Small:
            return {32, 12, TextStyle::BodyMedium};
        case ButtonSize::Medium:
            return {40, 16, TextStyle::BodyMedium};
        case ButtonSize::Large:
            return {48, 24, TextStyle::Subheading};
    }
    return {40, 16, TextStyle::BodyMedium};
}

}  // namespace

// Ghost has no resting background. It hovers to SURFACE_PRESSED and presses to SURFACE. Values
// outside the enumeration get Primary's colours.
ButtonColors button_colors(ButtonVariant variant) {
    switch (variant) {
        case ButtonVariant::Primary:
            return {ACCENT, ACCENT_HOVER, ACCENT_PRESSED, ON_ACCENT};
        case ButtonVariant::Secondary:
            return {SURFACE, SURFACE_HOVER, SURFACE_PRESSED, TEXT_PRIMARY};
        case ButtonVariant::Ghost:
            return {std::nullopt, SURFACE_PRESSED, SURFACE, TEXT_SECONDARY};
        case ButtonVariant::Danger:
            return {DANGER_BG, DANGER_HOVER, DANGER_PRESSED, DANGER_TEXT};
    }
    return {ACCENT, ACCENT_HOVER, ACCENT_PRESSED, ON_ACCENT};
}

std::vector<ui::BoxShadow> focus_ring() {
    return {ui::BoxShadow{TEXT_PRIMARY, 0, 0, 0, 2}};
}

ui::Element button(ui::SharedString id, ui::SharedString label, const ButtonOptions& options) {
    const ButtonColors colors = button_colors(options.variant);
    // Ghost differs in three places: hovered text becomes TEXT_PRIMARY, the disabled look keeps it
    // transparent, and the hover patch also changes the text colour.
    const bool ghost = options.variant == ButtonVariant::Ghost;

    std::optional<ui::Color> background = colors.background;
    ui::Color text = colors.text;
    // The forced state fixes the look for this render; for example, Secondary forced to Hovered
    // gets the SURFACE_HOVER background and TEXT_PRIMARY text. Focused changes no colour; it only
    // adds the ring below.
    switch (options.state) {
        case ButtonState::Normal:
        case ButtonState::Focused:
            break;
        case ButtonState::Hovered:
            background = colors.hover;
            if (ghost) text = TEXT_PRIMARY;
            break;
        case ButtonState::Pressed:
            background = colors.pressed;
            break;
        case ButtonState::Disabled:
            // Every non-ghost variant disables to the same SURFACE_PRESSED grey.
            if (!ghost) background = SURFACE_PRESSED;
            text = TEXT_DISABLED;
            break;
    }

    const SizeMetrics metrics = size_metrics(options.size);
    ui::Element box = ui::div()
                          .id(std::move(id))
                          .flex()
                          .flex_row()
                          .flex_none()
                          .items_center()
                          .justify_center()
                          .gap(8)
                          .h(metrics.height)
                          .padding_left(metrics.padding_x)
                          .padding_right(metrics.padding_x)
                          .rounded(8)
                          .text_color(text)
                          .text_size(font_size(metrics.text))
                          .line_height(line_height(metrics.text))
                          .font_weight(font_weight(metrics.text))
                          .whitespace_nowrap();
    // A ghost without a background set here lets the parent show through.
    if (background) box.bg(*background);

    if (options.width) box.w(*options.width);
    // Called after w, so it replaces any fixed width.
    if (options.full_width) box.w_full();

    if (options.state == ButtonState::Focused) box.shadow(focus_ring());

    // The patches apply on top of the forced state, so a forced Hovered button still reacts to
    // real pressing. tab_index(0) makes the button a keyboard stop, and the focus ring shows on
    // keyboard focus.
    if (options.state != ButtonState::Disabled) {
        ui::StylePatch hover;
        hover.bg(colors.hover);
        if (ghost) hover.color(TEXT_PRIMARY);
        ui::StylePatch pressed;
        pressed.bg(colors.pressed);
        ui::StylePatch focus;
        focus.shadow(focus_ring());
        box.tab_index(0).cursor_pointer().hover(std::move(hover)).pressed(std::move(pressed)).focus_visible(
            std::move(focus));
    }

    // The icon takes the final text colour, so it greys out with a disabled label; gap(8)
    // separates it from the label.
    if (options.icon.has_value()) box.child(icon(*options.icon, 16, text));
    box.child(ui::text(std::move(label)));
    return box;
}

ui::Element checkbox(bool checked) {
    ui::Element box = ui::div().flex().flex_none().items_center().justify_center().w(20).h(20).rounded(6);
    if (checked) {
        box.bg(ACCENT).child(icon(Icon::Check, 14, ON_ACCENT));
    } else {
        box.bg(BG_FIELD).border(1).border_color(BORDER);
    }
    return box;
}

ui::Element progress_bar(std::optional<float> width, float progress, ui::Color fill) {
    // A NaN progress (nothing known yet) draws as an empty bar.
    const float fraction = std::isnan(progress) ? 0.0f : progress < 0 ? 0.0f : progress > 1 ? 1.0f : progress;
    // The track is the positioning parent of the absolutely placed fill and clips it to its
    // rounded corners.
    ui::Element track = ui::div().relative().h(4).rounded(2).bg(SURFACE_HOVER).overflow_hidden();
    if (width) {
        track.w(*width).flex_none();
    } else {
        track.w_full();
    }
    track.child(ui::div().absolute().left(0).top(0).h(4).rounded(2).w(ui::fraction(fraction)).bg(fill));
    return track;
}

ui::Element divider() { return ui::div().w_full().h(1).flex_none().bg(DIVIDER); }

// A zero basis and zero minimum width make the spacer take only leftover space and let it shrink
// to nothing.
ui::Element spacer() { return ui::div().flex_grow(1).flex_shrink(1).flex_basis(ui::fraction(0)).min_w(0); }

}  // namespace velmora::kit
