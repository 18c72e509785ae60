// Theme of the setup window: the palette, the seven text styles, the text
// builders `label` and `paragraph`, and the Russian no-break rule `nbsp_join`.
//
// Everything here is a constant or a stateless function; builders return a new
// element each call and keep nothing (the screens rebuild their tree on every
// render). UI thread for the builders; the constants and nbsp_join may be used
// from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/color.h"
#include "ui/element.h"
#include "ui/shared_string.h"

namespace velmora::kit {

// The palette: opaque 24-bit colours, by role.
inline constexpr ui::Color BG_WINDOW = ui::rgb(0x1A1F28);
inline constexpr ui::Color BG_TITLE_BAR = ui::rgb(0x0D1015);
inline constexpr ui::Color SURFACE = ui::rgb(0x2C3442);
inline constexpr ui::Color SURFACE_HOVER = ui::rgb(0x384255);
inline constexpr ui::Color SURFACE_PRESSED = ui::rgb(0x222834);
inline constexpr ui::Color BG_FIELD = ui::rgb(0x11151B);
inline constexpr ui::Color BORDER = ui::rgb(0x46516A);
inline constexpr ui::Color DIVIDER = ui::rgb(0x2F3746);
inline constexpr ui::Color ACCENT = ui::rgb(0x3CC8E6);
inline constexpr ui::Color ACCENT_HOVER = ui::rgb(0x62D6EE);
inline constexpr ui::Color ACCENT_PRESSED = ui::rgb(0x25AFCD);
inline constexpr ui::Color ACCENT_SOFT = ui::rgb(0x143540);
inline constexpr ui::Color ON_ACCENT = ui::rgb(0x062129);
inline constexpr ui::Color TEXT_PRIMARY = ui::rgb(0xE9EDF3);
inline constexpr ui::Color TEXT_SECONDARY = ui::rgb(0xA6B0C0);
inline constexpr ui::Color TEXT_MUTED = ui::rgb(0x7F8A9D);
inline constexpr ui::Color TEXT_DISABLED = ui::rgb(0x5C6677);
inline constexpr ui::Color DANGER_BG = ui::rgb(0x3A1E25);
inline constexpr ui::Color DANGER_HOVER = ui::rgb(0x4A242D);
inline constexpr ui::Color DANGER_PRESSED = ui::rgb(0x2E181E);
inline constexpr ui::Color DANGER_TEXT = ui::rgb(0xF26D78);

enum class TextStyle : std::uint8_t {
    Title = 0,
    Heading = 1,
    Subheading = 2,
    Body = 3,
    BodyMedium = 4,
    Caption = 5,
    CaptionMedium = 6,
};

inline constexpr std::size_t kTextStyleCount = 7;

// Indexed by the TextStyle value: font size and line height in logical pixels,
// and the font weight.
inline constexpr std::array<float, kTextStyleCount> kTextStyleFontSize = {28, 20, 16, 14, 14, 12, 12};
inline constexpr std::array<float, kTextStyleCount> kTextStyleLineHeight = {36, 28, 24, 20, 20, 16, 16};
inline constexpr std::array<float, kTextStyleCount> kTextStyleFontWeight = {600, 600, 600, 400, 500, 400, 500};

// A value past the table (a cast from a stored byte) reads the Body row
// rather than memory past the tables.
namespace detail {
inline constexpr std::size_t text_style_row(TextStyle s) {
    const auto i = static_cast<std::size_t>(s);
    return i < kTextStyleCount ? i : static_cast<std::size_t>(TextStyle::Body);
}
}  // namespace detail
inline constexpr float font_size(TextStyle s) { return kTextStyleFontSize[detail::text_style_row(s)]; }
inline constexpr float line_height(TextStyle s) { return kTextStyleLineHeight[detail::text_style_row(s)]; }
inline constexpr float font_weight(TextStyle s) { return kTextStyleFontWeight[detail::text_style_row(s)]; }

// Sets the style's font size, line height and weight on the element's own
// style (in that order) and changes nothing else.
ui::Element apply_text_style(ui::Element element, TextStyle style);

// One line of text that never wraps: a box with the text style, the colour and
// no wrapping, holding the text. A literal is lent, an owned string shared.
ui::Element label(TextStyle style, ui::Color color, ui::SharedString text);

// Wrapping text: a box with the text style and the colour holding
// nbsp_join(text). The caller sets width and alignment.
ui::Element paragraph(TextStyle style, ui::Color color, std::string_view text);

// The Russian typography rule: the space after a short preposition,
// conjunction or particle (and after "ещё" before "раз…"), and the space
// before a lone em dash, become U+00A0. Only U+0020 separates words; nothing
// is trimmed or collapsed and the words keep their case.
std::string nbsp_join(std::string_view text);

}  // namespace velmora::kit
