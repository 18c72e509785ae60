// Components of the kit: button (four variants, three sizes, five states),
// focus ring, checkbox, progress bar, divider and spacer.
//
// Each builder takes plain values and returns one new element with its style
// set; none reads input, keeps state or attaches a click handler: the caller
// chooses the look on every render and attaches listeners to what it gets
// back (by element id). Hover, press and keyboard focus are conditional styles
// the window applies from its own interaction state. UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/icons.h"
#include "kit/theme.h"
#include "ui/color.h"
#include "ui/element.h"
#include "ui/shared_string.h"
#include "ui/style.h"

namespace velmora::kit {

enum class ButtonVariant : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Ghost = 2,  // no background of its own: the parent shows through
    Danger = 3,
};

enum class ButtonSize : std::uint8_t {
    Small = 0,   // height 32, side padding 12, 14 / 20 / 500
    Medium = 1,  // height 40, side padding 16, 14 / 20 / 500
    Large = 2,   // height 48, side padding 24, 16 / 24 / 600
};

// A forced look, and whether the button takes part in interaction.
enum class ButtonState : std::uint8_t {
    Normal = 0,
    Hovered = 1,
    Pressed = 2,
    Focused = 3,   // shows the focus ring without having focus
    Disabled = 4,  // no tab stop, no pointing hand, no hover or press styles
};

struct ButtonOptions {
    std::optional<float> width;  // absent: as wide as content and padding
    bool full_width = false;     // 100 % of the parent; wins over width
    ButtonSize size = ButtonSize::Medium;
    ButtonVariant variant = ButtonVariant::Primary;
    ButtonState state = ButtonState::Normal;
    MaybeIcon icon;  // drawn at 16 px before the label
};

// The four colours of a variant; Ghost has no background.
struct ButtonColors {
    std::optional<ui::Color> background;
    ui::Color hover;
    ui::Color pressed;
    ui::Color text;
};

ButtonColors button_colors(ButtonVariant variant);

// The button's box: element id, label (a literal is lent, an owned string
// shared), options.
ui::Element button(ui::SharedString id, ui::SharedString label, const ButtonOptions& options);

// One hard-edged #E9EDF3 band 2 wide around the element's box.
std::vector<ui::BoxShadow> focus_ring();

// A 20 × 20 box: ACCENT with a 14-px check mark, or the dark field with a
// 1-px border. No id, tab index, cursor or hover style.
ui::Element checkbox(bool checked);

// A 4-px track (`width` wide, or 100 % of its parent) with a fill of
// `progress` clamped to 0..1 of its width, in `fill`.
ui::Element progress_bar(std::optional<float> width, float progress, ui::Color fill);

// A 1-px line across the parent's full width.
ui::Element divider();

// Takes all free space of a flex row (grow 1, shrink 1, basis 0, min width 0).
ui::Element spacer();

}  // namespace velmora::kit
