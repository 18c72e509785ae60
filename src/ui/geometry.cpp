/*
 * Overlaps two rectangles; disjoint ones give a zero size at the clamped corner, so {0,0,10,10}
 * and {20,0,5,5} give {20,0,0,0}.
 */
#include "ui/geometry.h"

#include <algorithm>

namespace velmora::ui {

Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x);
    float y0 = std::max(a.y, b.y);
    float x1 = std::min(a.right(), b.right());
    float y1 = std::min(a.bottom(), b.bottom());
    if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0, 0};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace velmora::ui
