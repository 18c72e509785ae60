// Colours of the UI layer: 8-bit sRGB channels and an alpha.
//
// Every colour the program itself chooses is opaque and written as a 24-bit
// value (rgb(0x1A1F28)); the alpha exists for the renderer (transparent
// backgrounds, fades it may compute). Channels convert to the renderer's
// floats as channel / 255.
#pragma once

#include <cstdint>

namespace velmora::ui {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;  // 255 is opaque

    float red() const { return r / 255.0f; }
    float green() const { return g / 255.0f; }
    float blue() const { return b / 255.0f; }
    float alpha() const { return a / 255.0f; }
    bool opaque() const { return a == 255; }
    bool operator==(const Color&) const = default;
};

// An opaque colour from 0xRRGGBB (bits 16-23 red, 8-15 green, 0-7 blue).
constexpr Color rgb(std::uint32_t hex) {
    return Color{static_cast<std::uint8_t>((hex >> 16) & 0xFF), static_cast<std::uint8_t>((hex >> 8) & 0xFF),
                 static_cast<std::uint8_t>(hex & 0xFF), 255};
}

inline constexpr Color kTransparent{0, 0, 0, 0};
inline constexpr Color kBlack = rgb(0x000000);

}  // namespace velmora::ui
