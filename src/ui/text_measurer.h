// TextMeasurer: the one platform hook of layout. The Win32 half implements it
// with DirectWrite (and draws every text run with the same settings, so text
// lands where the layout put it); tests use a fixed-width fake.
//
// A table of operations on an object: `self` is passed back to each call and
// is owned by whoever made the table (it must outlive every layout that uses
// it). Called on the UI thread during layout only. Sizes are logical pixels.
#pragma once

#include <string_view>

#include "ui/geometry.h"
#include "ui/shared_string.h"

namespace velmora::ui {

struct FontSpec {
    SharedString family;     // empty: the platform's default UI face
    float size = 16;         // em size in logical pixels
    float weight = 400;      // 100..900
    float line_height = 20;  // absolute line pitch in logical pixels
    bool operator==(const FontSpec&) const = default;
};

struct TextMeasurer {
    void* self = nullptr;
    // The text on one line, never broken: width of the run, height one line.
    Size (*measure_line)(void* self, std::string_view text, const FontSpec& font) = nullptr;
    // The text broken at word boundaries to lines no wider than max_width
    // (a word wider than that stays whole): width of the widest line, height
    // lines × line height. No-break spaces (U+00A0) never break.
    Size (*measure_wrapped)(void* self, std::string_view text, const FontSpec& font, float max_width) = nullptr;
};

// A measurer without fonts, for tests and benchmarks of layouts: every code
// point is half the font size wide, a line is one line height high, and
// wrapping breaks at U+0020 only (greedily; a longer word stays whole).
TextMeasurer fixed_width_measurer();

}  // namespace velmora::ui
