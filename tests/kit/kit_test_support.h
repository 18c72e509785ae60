// Helpers shared by the kit's tests: a fixed-width text measurer (every code
// point is 7 px wide; lines are one line-height high) and a colour printer.
#pragma once

#include <ostream>
#include <string_view>

#include "ui/color.h"
#include "ui/layout.h"
#include "ui/text_measurer.h"

namespace velmora::ui {
inline void PrintTo(const Color& c, std::ostream* os) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *os << '#';
    for (auto v : {c.r, c.g, c.b}) *os << kHex[v >> 4] << kHex[v & 15];
    if (c.a != 255) *os << " alpha " << int(c.a);
}
}  // namespace velmora::ui

namespace velmora::kit::test {

inline constexpr float kCharWidth = 7;

inline std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

inline ui::Size fake_line(void*, std::string_view text, const ui::FontSpec& font) {
    return {kCharWidth * static_cast<float>(code_points(text)), font.line_height};
}

// Breaks only at U+0020, like the real measurer (U+00A0 never breaks).
inline ui::Size fake_wrapped(void*, std::string_view text, const ui::FontSpec& font, float max_width) {
    float widest = 0;
    float line = 0;
    int lines = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const float word = kCharWidth * static_cast<float>(code_points(text.substr(start, end - start)));
        const float with_space = line == 0 ? word : line + kCharWidth + word;
        if (line > 0 && with_space > max_width) {
            ++lines;
            line = word;
        } else {
            line = with_space;
        }
        if (line > widest) widest = line;
        start = end + 1;
    }
    return {widest, font.line_height * static_cast<float>(lines)};
}

inline const ui::TextMeasurer kFakeMeasurer{nullptr, &fake_line, &fake_wrapped};

inline const ui::Rect& rect_of(const ui::Layout& layout, std::string_view id) {
    static const ui::Rect none{-1, -1, -1, -1};
    const ui::LayoutNode* node = ui::find_node(layout, id);
    return node ? node->rect : none;
}

}  // namespace velmora::kit::test
