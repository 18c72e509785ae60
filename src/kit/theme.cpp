/*
 * Implements the text builders and the no-break joining that paragraph uses. nbsp_join walks the
 * text one space at a time and looks at the words on both sides of each gap. keeps_next_word
 * lower-cases the word before the gap with the bounded lower-casing and matches it against short
 * word lists chosen by byte length.
 */
#include "kit/theme.h"

#include <utility>

#include "kit/lowercase_table.h"

namespace velmora::kit {
namespace {

constexpr std::string_view kNbsp = "\u00A0";
constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kYeshche = "ещё";
constexpr std::string_view kRaz = "раз";

// Words after which the separator is a no-break space, by UTF-8 length.
constexpr std::string_view kOneLetter[] = {"в", "к", "с", "у", "о", "и", "а", "я"};
constexpr std::string_view kTwoLetters[] = {"на", "не", "ни", "но", "по", "из", "за",
                                            "от", "до", "об", "во", "со", "ко"};
constexpr std::string_view kThreeLetters[] = {"для", "без"};

template <std::size_t N>
bool listed(const std::string_view (&words)[N], std::string_view word) {
    for (std::string_view w : words) {
        if (w == word) return true;
    }
    return false;
}

bool keeps_next_word(std::string_view word, std::string_view next) {
    // Every listed word is at most six bytes once lower-cased; a longer word
    // is cut short by the bounded lower-casing.
    char buffer[6];
    const std::size_t n = detail::lowercase_utf8_bounded(word, buffer, sizeof buffer);
    // An over-long word gives 7, which becomes an empty view and falls to the default case, so it
    // never keeps the next word.
    const std::string_view lower(buffer, n <= sizeof buffer ? n : 0);
    switch (lower.size()) {
        case 2:
            return listed(kOneLetter, lower);
        case 4:
            return listed(kTwoLetters, lower);
        case 6:
            if (lower == kYeshche) return next.size() >= kRaz.size() && next.substr(0, kRaz.size()) == kRaz;
            return listed(kThreeLetters, lower);
        default:
            return false;
    }
}

}  // namespace

// Writes the three text fields of the element's own style directly and returns the element by
// value.
ui::Element apply_text_style(ui::Element element, TextStyle style) {
    element.style.text.font_size = font_size(style);
    element.style.text.line_height = line_height(style);
    element.style.text.font_weight = font_weight(style);
    return element;
}

ui::Element label(TextStyle style, ui::Color color, ui::SharedString text) {
    return apply_text_style(ui::div(), style).text_color(color).whitespace_nowrap().child(ui::text(std::move(text)));
}

ui::Element paragraph(TextStyle style, ui::Color color, std::string_view text) {
    return apply_text_style(ui::div(), style).text_color(color).child(ui::text(ui::SharedString(nbsp_join(text))));
}

std::string nbsp_join(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        // Two spaces in a row give an empty word, which adds nothing, so every space in the text
        // is kept.
        const std::string_view word = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
        result.append(word);
        if (space == std::string_view::npos) break;
        const std::size_t next_start = space + 1;
        const std::size_t next_end = text.find(' ', next_start);
        const std::string_view next =
            text.substr(next_start, next_end == std::string_view::npos ? text.npos : next_end - next_start);
        // Capitals also match after lower-casing, so "В доме" joins with U+00A0. A next word that
        // is exactly the em dash also takes a no-break space before it.
        if (next == kEmDash || keeps_next_word(word, next)) {
            result.append(kNbsp);
        } else {
            result.push_back(' ');
        }
        // The next word is looked up again as the current word on the following pass.
        start = next_start;
    }
    return result;
}

}  // namespace velmora::kit
