// SVG icons: a strict reader of the subset our icon documents use, and the
// flattening of their curves into polylines for a given drawn rectangle.
//
// Accepted: an optional XML declaration and comments; a root `svg` with
// `viewBox` (and `xmlns`, `width`, `height`); one `g` whose `transform` is a
// translation; inside it optionally one level of plain `g` (no attributes);
// `path` elements with `d` (absolute M, L, C, Z; implicit repetition of a
// command's coordinates), `fill` "none", `stroke`, `stroke-width`,
// `stroke-linecap`, `stroke-linejoin`. Anything else is UiError::SvgUnsupported
// (never drawn half-right); malformed text is UiError::SvgSyntax. The parsed
// document is immutable and may be shared between threads.
//
// Curves are flattened here, not by the renderer: Wine's Direct2D strokes a
// cubic Bezier as a single chord. The flattening tolerance is in logical
// pixels of the drawn size, well below a device pixel at any DPI scale.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "ui/error.h"
#include "ui/geometry.h"

namespace velmora::ui {

// One segment after the subpath's current point: a line to `to`, or a cubic
// Bezier with control points c1, c2 ending at `to`. Coordinates are in the
// viewBox's user space (the group translation already applied).
struct SvgSegment {
    bool cubic = false;
    Point c1;
    Point c2;
    Point to;
    bool operator==(const SvgSegment&) const = default;
};

struct SvgSubpath {
    Point start;
    std::vector<SvgSegment> segments;
    bool closed = false;  // Z: the last point joins the start
    float stroke_width = 1;  // user units
    bool operator==(const SvgSubpath&) const = default;
};

struct SvgDocument {
    Rect view_box;
    std::vector<SvgSubpath> subpaths;  // document order
};

[[nodiscard]] Result<SvgDocument, UiError> parse_svg(std::string_view bytes);

// A polyline to stroke with round caps and joins, in logical pixels.
struct Polyline {
    std::vector<Point> points;
    bool closed = false;
    float stroke_width = 1;
    bool operator==(const Polyline&) const = default;
};

// Default flattening tolerance: the largest distance, in logical pixels,
// between a curve and its chords.
inline constexpr float kFlattenTolerance = 0.05f;

// The document fitted into dest (uniformly scaled and centred, like
// preserveAspectRatio="xMidYMid meet"), curves replaced by chords no farther
// than `tolerance` logical pixels from the curve; stroke widths scaled alike.
std::vector<Polyline> flatten_svg(const SvgDocument& doc, const Rect& dest, float tolerance = kFlattenTolerance);

}  // namespace velmora::ui
