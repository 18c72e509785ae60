// The draw-list renderer: one switch over the commands, drawing with the
// primitives of graphics.h into whatever target the device context has.
// UI thread only.
#pragma once

#include "ui/draw_list.h"
#include "ui/text_measurer.h"
#include "ui/win/graphics.h"

namespace velmora::ui {

// Draws every command, between BeginDraw and EndDraw of g.dc.
void render_commands(Graphics& g, const DrawList& list);

// How a text of this font is laid out (the measurer and the renderer share it).
TextParams text_params(const FontSpec& font, WhiteSpace white_space, TextAlign align);

}  // namespace velmora::ui
