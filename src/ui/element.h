// The element tree: boxes with children, texts and SVG images, built with
// chained setters and rebuilt from scratch on every render.
//
//   div().flex().flex_col().gap(12).padding_x(36)
//       .child(div().id("next").h(40).bg(rgb(0x3CC8E6)).cursor_pointer()
//                  .child(text("Далее")))
//
// Every setter returns the element itself, by rvalue on a temporary (so a
// chain moves, never copies) and by lvalue reference on a named element. An
// element owns its children; it keeps no state between renders (hover, press
// and focus live in the window's InteractionState, keyed by element id).
// Builders run on the UI thread; a built tree is a plain value.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/shared_string.h"
#include "ui/style.h"

namespace velmora::ui {

// Defined by the platform half (src/ui/win): the application and one window.
struct Application;
struct Window;

// What a listener (and a render) may ask of the window it runs for: a table
// of operations filled by the platform half; any of them may be empty in a
// test. Valid only during the call it is passed to; UI thread only.
struct WindowContext {
    Application* app = nullptr;
    Window* window = nullptr;
    std::function<void()> quit;                     // quit the application; the close guard is not asked
    std::function<void()> refresh;                  // draw the window again soon
    std::function<void()> request_animation_frame;  // render again on the next frame
    std::function<bool()> is_maximized;
};

// A click: a press and a release on the same element id, or Enter / Space on
// the focused element.
struct ClickEvent {
    SharedString id;
    Point position;         // window logical pixels; the element's centre for a key
    bool keyboard = false;  // came from Enter / Space
};

using ClickListener = std::function<void(const ClickEvent&, WindowContext&)>;

enum class ElementKind : std::uint8_t {
    Box,   // has a style and children
    Text,  // a run of UTF-8 text, styled by its parent's (inherited) text properties
    Svg,   // an SVG image from the asset source, stroked in its text colour
};

#define VELMORA_UI_SETTER0(name, stmt)       \
    Element& name() & {                      \
        stmt;                                \
        return *this;                        \
    }                                        \
    Element&& name() && {                    \
        stmt;                                \
        return std::move(*this);             \
    }
#define VELMORA_UI_SETTER1(name, T, stmt)    \
    Element& name(T v) & {                   \
        stmt;                                \
        return *this;                        \
    }                                        \
    Element&& name(T v) && {                 \
        stmt;                                \
        return std::move(*this);             \
    }

struct Element {
    ElementKind kind = ElementKind::Box;
    SharedString element_id;  // empty: none; need not be unique, the first in tree order wins
    Style style;
    SharedString content;  // Text: the text; Svg: the asset path ("icons/x.svg")
    std::vector<Element> children;
    ClickListener click;  // empty: none

    // Layout.
    VELMORA_UI_SETTER0(flex, style.display = Display::Flex)
    VELMORA_UI_SETTER0(flex_row, style.direction = FlexDirection::Row)
    VELMORA_UI_SETTER0(flex_col, style.direction = FlexDirection::Column)
    VELMORA_UI_SETTER1(flex_grow, float, style.flex_grow = v)
    VELMORA_UI_SETTER1(flex_shrink, float, style.flex_shrink = v)
    VELMORA_UI_SETTER1(flex_basis, Length, style.flex_basis = v)
    // Grow 0, shrink 0, basis auto.
    VELMORA_UI_SETTER0(flex_none, (style.flex_grow = 0, style.flex_shrink = 0, style.flex_basis = Length()))
    // Grow 1, shrink 1, basis 0 %.
    VELMORA_UI_SETTER0(flex_1, (style.flex_grow = 1, style.flex_shrink = 1, style.flex_basis = fraction(0)))
    VELMORA_UI_SETTER0(items_start, style.align_items = AlignItems::Start)
    VELMORA_UI_SETTER0(items_center, style.align_items = AlignItems::Center)
    VELMORA_UI_SETTER0(items_end, style.align_items = AlignItems::End)
    VELMORA_UI_SETTER0(items_stretch, style.align_items = AlignItems::Stretch)
    VELMORA_UI_SETTER0(justify_start, style.justify = JustifyContent::Start)
    VELMORA_UI_SETTER0(justify_center, style.justify = JustifyContent::Center)
    VELMORA_UI_SETTER0(justify_end, style.justify = JustifyContent::End)
    VELMORA_UI_SETTER0(justify_between, style.justify = JustifyContent::SpaceBetween)
    VELMORA_UI_SETTER1(gap, float, style.gap = v)
    VELMORA_UI_SETTER1(w, Length, style.width = v)
    VELMORA_UI_SETTER1(h, Length, style.height = v)
    VELMORA_UI_SETTER1(size, Length, (style.width = v, style.height = v))
    VELMORA_UI_SETTER0(w_full, style.width = full())
    VELMORA_UI_SETTER0(h_full, style.height = full())
    VELMORA_UI_SETTER1(min_w, Length, style.min_width = v)
    VELMORA_UI_SETTER1(padding, float, style.padding = Edges::all(v))
    VELMORA_UI_SETTER1(padding_x, float, (style.padding.left = v, style.padding.right = v))
    VELMORA_UI_SETTER1(padding_y, float, (style.padding.top = v, style.padding.bottom = v))
    VELMORA_UI_SETTER1(padding_top, float, style.padding.top = v)
    VELMORA_UI_SETTER1(padding_right, float, style.padding.right = v)
    VELMORA_UI_SETTER1(padding_bottom, float, style.padding.bottom = v)
    VELMORA_UI_SETTER1(padding_left, float, style.padding.left = v)
    VELMORA_UI_SETTER1(margin, float, style.margin = Edges::all(v))
    VELMORA_UI_SETTER1(margin_x, float, (style.margin.left = v, style.margin.right = v))
    VELMORA_UI_SETTER1(margin_y, float, (style.margin.top = v, style.margin.bottom = v))
    VELMORA_UI_SETTER1(margin_top, float, style.margin.top = v)
    VELMORA_UI_SETTER1(margin_right, float, style.margin.right = v)
    VELMORA_UI_SETTER1(margin_bottom, float, style.margin.bottom = v)
    VELMORA_UI_SETTER1(margin_left, float, style.margin.left = v)
    VELMORA_UI_SETTER0(relative, style.position = Position::Relative)
    VELMORA_UI_SETTER0(absolute, style.position = Position::Absolute)
    VELMORA_UI_SETTER1(top, Length, style.top = v)
    VELMORA_UI_SETTER1(right, Length, style.right = v)
    VELMORA_UI_SETTER1(bottom, Length, style.bottom = v)
    VELMORA_UI_SETTER1(left, Length, style.left = v)
    VELMORA_UI_SETTER0(overflow_hidden, style.overflow_hidden = true)

    // Box paint.
    VELMORA_UI_SETTER1(rounded, float, style.radii = Corners::all(v))
    VELMORA_UI_SETTER1(rounded_corners, Corners, style.radii = v)
    VELMORA_UI_SETTER1(border, float, style.border = Edges::all(v))
    VELMORA_UI_SETTER1(border_edges, Edges, style.border = v)
    VELMORA_UI_SETTER1(border_color, Color, style.border_color = v)
    VELMORA_UI_SETTER1(bg, Color, style.background = Fill{v})
    VELMORA_UI_SETTER1(bg, LinearGradient, style.background = Fill{std::move(v)})
    VELMORA_UI_SETTER1(shadow, std::vector<BoxShadow>, style.box_shadows = std::move(v))

    // Text (inherited by descendants).
    VELMORA_UI_SETTER1(text_color, Color, style.text.color = v)
    VELMORA_UI_SETTER1(text_size, float, style.text.font_size = v)
    VELMORA_UI_SETTER1(line_height, float, style.text.line_height = v)
    VELMORA_UI_SETTER1(font_weight, float, style.text.font_weight = v)
    VELMORA_UI_SETTER1(font_family, SharedString, style.text.font_family = std::move(v))
    VELMORA_UI_SETTER0(whitespace_nowrap, style.text.white_space = WhiteSpace::NoWrap)
    VELMORA_UI_SETTER1(text_align, TextAlign, style.text.text_align = v)
    VELMORA_UI_SETTER0(text_center, style.text.text_align = TextAlign::Center)

    // Interaction.
    VELMORA_UI_SETTER1(id, SharedString, element_id = std::move(v))
    VELMORA_UI_SETTER1(tab_index, int, style.tab_index = v)
    VELMORA_UI_SETTER0(cursor_pointer, style.cursor = Cursor::PointingHand)
    VELMORA_UI_SETTER0(block_pointer, style.blocks_pointer = true)
    VELMORA_UI_SETTER1(window_control, WindowControl, style.window_control = v)
    VELMORA_UI_SETTER1(hover, StylePatch, style.hover = std::move(v))
    VELMORA_UI_SETTER1(pressed, StylePatch, style.pressed = std::move(v))
    VELMORA_UI_SETTER1(focus_visible, StylePatch, style.focus_visible = std::move(v))
    VELMORA_UI_SETTER1(ancestor_focus_visible, StylePatch, style.ancestor_focus_visible = std::move(v))
    VELMORA_UI_SETTER1(on_click, ClickListener, click = std::move(v))

    // Tree.
    VELMORA_UI_SETTER1(child, Element, children.push_back(std::move(v)))
};

#undef VELMORA_UI_SETTER0
#undef VELMORA_UI_SETTER1

// A box (display block until flex() is set).
Element div();
// A text run; wraps at its box's width unless white space is NoWrap.
Element text(SharedString content);
// An SVG image from the application's asset source, drawn in the element's
// text colour; give it a size (w/h or size), since it has no content size.
Element svg(SharedString asset_path);

// The first element with this id in tree order (depth first, parent before
// children), or nullptr. Used to attach listeners to what a builder returned.
Element* find_by_id(Element& root, std::string_view id);
const Element* find_by_id(const Element& root, std::string_view id);

}  // namespace velmora::ui
