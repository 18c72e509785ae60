// The style record of an element: every property the element tree can set.
//
// Layout properties follow CSS flexbox where our subset overlaps with it; text
// properties are inherited by descendants (unset fields take the parent's
// value); conditional styles are patches that the paint step lays over the
// base style while the element's id matches the window's interaction state
// (hovered, pressed, keyboard-focused). Plain values; the tree keeps no state.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/shared_string.h"

namespace velmora::ui {

// A length: automatic, logical pixels, or a fraction of the parent's size
// (fraction 0.5 is 50 %). Percentages of an indefinite parent size act as auto.
struct Length {
    enum class Kind : std::uint8_t { Auto, Px, Fraction };
    Kind kind = Kind::Auto;
    float value = 0;

    constexpr Length() = default;
    // Plain numbers are logical pixels: w(136).
    constexpr Length(float px) : kind(Kind::Px), value(px) {}
    constexpr Length(int px) : kind(Kind::Px), value(static_cast<float>(px)) {}
    constexpr Length(double px) : kind(Kind::Px), value(static_cast<float>(px)) {}
    constexpr Length(Kind k, float v) : kind(k), value(v) {}

    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Length&) const = default;
};

constexpr Length px(float v) { return Length(Length::Kind::Px, v); }
// fraction(0.5) is 50 % of the parent; fraction(1) is 100 %.
constexpr Length fraction(float f) { return Length(Length::Kind::Fraction, f); }
constexpr Length full() { return fraction(1); }
constexpr Length auto_length() { return Length(); }

// Block: children stacked top to bottom, each as wide as the box, sized to
// content, never stretched or shrunk along the column (like CSS display:block
// without margin collapsing). Flex: a single-line flex container.
enum class Display : std::uint8_t { Block, Flex };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class AlignItems : std::uint8_t { Stretch, Start, Center, End };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween };
// Absolute elements take no room in their parent's flow and are placed by
// their insets against the parent's padding box (the parent is always the
// containing block). They paint in tree order like everything else.
enum class Position : std::uint8_t { Relative, Absolute };
enum class WhiteSpace : std::uint8_t { Normal, NoWrap };
enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class Cursor : std::uint8_t { Default, PointingHand };

// Areas that the window answers in the system hit test (caption dragging and
// the caption buttons). The innermost area under the pointer wins.
enum class WindowControl : std::uint8_t { None, Drag, Minimize, Maximize, Close };

// A stop of a gradient: an opaque colour at a position 0..1 along the line.
struct GradientStop {
    Color color;
    float position = 0;
    bool operator==(const GradientStop&) const = default;
};

// A linear gradient as in CSS: the angle in degrees (0 runs bottom to top, 90
// left to right), stops in increasing position, sRGB interpolation; before the
// first stop the first colour, after the last the last colour.
struct LinearGradient {
    float angle = 180;
    std::vector<GradientStop> stops;
    bool operator==(const LinearGradient&) const = default;
};

// No fill, a solid colour, or a linear gradient.
using Fill = std::variant<std::monostate, Color, LinearGradient>;

// An outer box shadow as in CSS: offsets, blur radius, spread radius. Blur 0
// with spread s is a hard-edged band s wide around the box (the focus ring).
struct BoxShadow {
    Color color;
    float offset_x = 0;
    float offset_y = 0;
    float blur = 0;
    float spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

// The part of a style that a conditional style may change: only paint, never
// geometry, so hover and press never move anything. Unset fields keep the base.
struct StylePatch {
    std::optional<Fill> background;
    std::optional<Color> text_color;  // inherited by the element's descendants
    std::optional<Color> border_color;
    std::optional<std::vector<BoxShadow>> box_shadows;

    StylePatch& bg(Color c) { background = Fill{c}; return *this; }
    StylePatch& bg(LinearGradient g) { background = Fill{std::move(g)}; return *this; }
    StylePatch& color(Color c) { text_color = c; return *this; }
    StylePatch& border(Color c) { border_color = c; return *this; }
    StylePatch& shadow(std::vector<BoxShadow> s) { box_shadows = std::move(s); return *this; }
    bool empty() const { return !background && !text_color && !border_color && !box_shadows; }
};

// Text properties; every field is inherited when unset.
struct TextProps {
    std::optional<Color> color;
    std::optional<float> font_size;    // logical pixels; default 16
    std::optional<float> line_height;  // absolute, logical pixels; default 1.25 × font size
    std::optional<float> font_weight;  // 100..900; default 400
    std::optional<SharedString> font_family;  // empty: the renderer's default UI face
    std::optional<WhiteSpace> white_space;    // default Normal (wraps at the box width)
    std::optional<TextAlign> text_align;      // default Left
};

struct Style {
    // Layout.
    Display display = Display::Block;
    FlexDirection direction = FlexDirection::Row;
    AlignItems align_items = AlignItems::Stretch;
    JustifyContent justify = JustifyContent::Start;
    float gap = 0;
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis;  // auto: the width / height property, else the content
    Length width;
    Length height;
    Length min_width;  // auto: CSS's automatic minimum (the content's min-content size)
    Edges padding;
    Edges margin;
    Position position = Position::Relative;
    std::optional<Length> top, right, bottom, left;  // insets of an absolute element
    bool overflow_hidden = false;                    // clips children on both axes

    // Box paint.
    Corners radii;
    Edges border;
    Color border_color = kTransparent;
    Fill background;
    std::vector<BoxShadow> box_shadows;

    // Text (inherited).
    TextProps text;

    // Interaction.
    Cursor cursor = Cursor::Default;  // Default: the nearest ancestor's choice
    std::optional<int> tab_index;     // >= 0: focusable and a Tab stop (positive first, then 0, in tree order)
    bool blocks_pointer = false;      // elements painted before it never see the pointer where it lies
    WindowControl window_control = WindowControl::None;
    std::optional<StylePatch> hover;
    std::optional<StylePatch> pressed;
    std::optional<StylePatch> focus_visible;  // focused and the latest input came from the keyboard
    // An ancestor has the focus and the latest input came from the keyboard:
    // a focusable row shows its focus on a part of it (a checkbox).
    std::optional<StylePatch> ancestor_focus_visible;
};

}  // namespace velmora::ui
