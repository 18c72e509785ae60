// The draw list: what the renderer draws, as a flat list of commands in paint
// order with absolute rectangles in logical pixels (the renderer scales them by
// the window's DPI). The Direct2D renderer is one switch over draw_kind().
//
// paint() turns a Layout into a draw list, laying the conditional styles over
// the base styles of the elements whose id matches the interaction state, and
// flattening SVG icons into polylines. For each element in tree order:
// its box shadows (outer, drawn before the box), its box (background and
// border), then, if it hides overflow, a clip push; then its children; then the
// clip pop. A text element gives one Text command, an SVG element its
// polylines. Equal draw lists draw equal pixels, so a window may skip drawing
// a frame whose list equals the previous one. UI thread.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "ui/assets.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/layout.h"
#include "ui/shared_string.h"
#include "ui/style.h"
#include "ui/svg.h"
#include "ui/text_measurer.h"

namespace velmora::ui {

struct InteractionState;

// A rounded rectangle: filled with `fill` (none, solid or gradient; a gradient
// runs across `rect`), then its border drawn inside the rectangle's edge with
// the given widths (all zero: none).
struct DrawRect {
    Rect rect;
    Corners radii;
    Fill fill;
    Edges border;
    Color border_color;
    bool operator==(const DrawRect&) const = default;
};

// An outer box shadow of the box `rect` with `radii`: the box grown by spread
// on every side, moved by the offsets, blurred by blur (blur 0: hard edge),
// visible only outside the box itself.
struct DrawShadow {
    Rect rect;
    Corners radii;
    BoxShadow shadow;
    bool operator==(const DrawShadow&) const = default;
};

// A text run laid out in `rect` (the text element's box): wrapped at
// rect.width unless white space is NoWrap, aligned by `align`, first line at
// the top. Draw it with the same measurer settings that layout used.
struct DrawTextRun {
    Rect rect;
    SharedString text;
    FontSpec font;
    Color color;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextAlign align = TextAlign::Left;
    bool operator==(const DrawTextRun&) const = default;
};

// A stroked polyline (round caps and joins) of an SVG icon.
struct DrawPolyline {
    Polyline line;
    Color color;
    bool operator==(const DrawPolyline&) const = default;
};

// Clip what follows (until the matching pop) to the rounded rectangle.
// Pushes and pops nest.
struct DrawPushClip {
    Rect rect;
    Corners radii;
    bool operator==(const DrawPushClip&) const = default;
};
struct DrawPopClip {
    bool operator==(const DrawPopClip&) const = default;
};

// Same order as the alternatives of DrawCommand.
enum class DrawKind : std::uint8_t { Rect, Shadow, Text, Polyline, PushClip, PopClip };
using DrawCommand = std::variant<DrawRect, DrawShadow, DrawTextRun, DrawPolyline, DrawPushClip, DrawPopClip>;
inline DrawKind draw_kind(const DrawCommand& c) { return static_cast<DrawKind>(c.index()); }

using DrawList = std::vector<DrawCommand>;

// The draw list of a laid-out tree under an interaction state. SVG documents
// come through the cache; an asset that is missing or fails to parse draws
// nothing (its box keeps its place). svgs may be null: no icons drawn.
DrawList paint(const Layout& layout, const InteractionState& state, SvgCache* svgs);

}  // namespace velmora::ui
