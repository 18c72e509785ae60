// The drawn title bar of the setup window: a 32-px bar on a dark gradient with
// the product mark and name centred, and the caption buttons (minimise,
// optionally maximise, close) at its right end in "Segoe MDL2 Assets" glyphs.
//
// The bar attaches no click handler: it declares window-control areas (the
// whole bar is the drag area, each button its minimise / maximise / close
// area) and the window answers the system hit test from them. Stateless; built
// on the UI thread during a render.
#pragma once

#include <array>
#include <string_view>

#include "ui/color.h"
#include "ui/element.h"
#include "ui/shared_string.h"
#include "ui/style.h"

namespace velmora::kit {

struct CaptionButton {
    std::string_view id;
    std::string_view glyph;  // one private-use character of "Segoe MDL2 Assets", UTF-8
    ui::WindowControl area;
    ui::Color hover;  // background under the pointer
};

inline constexpr std::string_view kCaptionFont = "Segoe MDL2 Assets";
inline constexpr std::string_view kGlyphMinimize = "\uE921";
inline constexpr std::string_view kGlyphMaximize = "\uE922";
inline constexpr std::string_view kGlyphRestore = "\uE923";
inline constexpr std::string_view kGlyphClose = "\uE8BB";

inline constexpr float kTitleBarHeight = 32;
inline constexpr float kCaptionButtonWidth = 46;

// The three rows, in order; the maximise glyph is the one of a window that is
// not maximised (title_bar swaps in kGlyphRestore).
extern const std::array<CaptionButton, 3> kCaptionButtons;

// The bar for the window: `window.is_maximized` (if set) chooses the maximise
// glyph; show_maximize false leaves that button out.
ui::Element title_bar(const ui::WindowContext& window, bool show_maximize);

}  // namespace velmora::kit
