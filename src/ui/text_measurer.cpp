/*
 * Supplies a font-free TextMeasurer whose sizes depend only on code-point counts, font size and
 * line height; self is nullptr because the functions keep no state.
 */
#include "ui/text_measurer.h"

#include <algorithm>

namespace velmora::ui {

namespace {

float fixed_width(std::string_view text, float size) {
    float n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so "é" is two bytes but counts
        // once.
        if ((c & 0xC0) != 0x80) n += 1;  // code points, not bytes
    }
    return n * size * 0.5f;
}

Size fixed_line(void*, std::string_view text, const FontSpec& font) {
    return Size{fixed_width(text, font.size), font.line_height};
}

Size fixed_wrapped(void*, std::string_view text, const FontSpec& font, float max_width) {
    const float space = font.size * 0.5f;
    float widest = 0;
    // The sentinel puts the first word on a line even when it is wider than max_width; empty words
    // from doubled spaces still add a space.
    float line = -1;  // -1: nothing on the line yet
    int lines = 1;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        float word = fixed_width(text.substr(pos, end - pos), font.size);
        if (line < 0) {
            line = word;
        } else if (line + space + word > max_width) {
            widest = std::max(widest, line);
            line = word;
            ++lines;
        } else {
            line += space + word;
        }
        if (end == text.size()) break;
        pos = end + 1;
    }
    widest = std::max(widest, line);
    return Size{widest, static_cast<float>(lines) * font.line_height};
}

}  // namespace

TextMeasurer fixed_width_measurer() { return TextMeasurer{nullptr, &fixed_line, &fixed_wrapped}; }

}  // namespace velmora::ui
