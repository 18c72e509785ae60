// Plain geometry records of the UI layer, in logical pixels (1/96 inch at
// 100 % scale). Layout works only in logical pixels; the renderer multiplies
// by the window's DPI scale. Values, freely copied, no thread rules.
#pragma once

namespace velmora::ui {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

// x, y is the top-left corner; width and height are never negative.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    // Half-open: the right and bottom edges belong to the neighbour.
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// The intersection; an empty rectangle (width or height 0) when they do not meet.
Rect intersect(const Rect& a, const Rect& b);

// Padding, margin and border widths.
struct Edges {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    static constexpr Edges all(float v) { return {v, v, v, v}; }
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    bool operator==(const Edges&) const = default;
};

// Corner radii.
struct Corners {
    float top_left = 0;
    float top_right = 0;
    float bottom_right = 0;
    float bottom_left = 0;

    static constexpr Corners all(float v) { return {v, v, v, v}; }
    bool any() const { return top_left > 0 || top_right > 0 || bottom_right > 0 || bottom_left > 0; }
    bool operator==(const Corners&) const = default;
};

}  // namespace velmora::ui
