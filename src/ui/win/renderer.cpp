/*
 * Turns a draw list into Direct2D calls on whatever target the device context has at the moment.
 * One switch sends each command to a primitive of graphics.h. Rectangles pick a colour or gradient
 * fill and then a border ring, and text may take the caption-glyph fallback. Clip pushes are
 * counted so that pops stay balanced. The same text_params builds the measurer callbacks and the
 * drawing parameters, so layout measures text exactly as it is drawn. render_draw_list sends the
 * whole switch into an offscreen bitmap.
 */
#include "ui/win/renderer.h"

#include <variant>
#include <vector>

#include "ui/win/window.h"

namespace velmora::ui {
namespace {

constexpr std::string_view kCaptionFont = "Segoe MDL2 Assets";

// The fill comes before the border so the ring lies over it. A fill alternative other than Color
// or LinearGradient draws no fill, and an all-zero Edges skips the ring.
void draw_rect(Graphics& g, const DrawRect& r) {
    std::visit(
        [&](const auto& fill) {
            using F = std::decay_t<decltype(fill)>;
            if constexpr (std::is_same_v<F, Color>) {
                fill_rounded(g, r.rect, r.radii, fill);
            } else if constexpr (std::is_same_v<F, LinearGradient>) {
                fill_linear_gradient(g, r.rect, r.radii, fill.angle, fill.stops);
            }
        },
        r.fill);
    if (r.border != Edges{})
        fill_ring(g, r.rect, r.radii, r.border, r.border_color);
}

// The fallback runs only when the family is exactly the caption font and that font is not
// installed. When the text is not one of its glyphs, the fallback returns false and the text is
// drawn normally.
void draw_text_command(Graphics& g, const DrawTextRun& t) {
    // "Segoe MDL2 Assets" is missing under Wine, and DirectWrite would draw
    // its caption glyphs in another face as boxes: draw them as lines.
    if (t.font.family == kCaptionFont && !g.text.has_family(L"Segoe MDL2 Assets") &&
        draw_caption_glyph_fallback(g, t.text, t.font.size, t.rect, t.color))
        return;
    draw_text(g, t.text, text_params(t.font, t.white_space, t.align), t.rect, t.color);
}

}  // namespace

TextParams text_params(const FontSpec& font, WhiteSpace white_space, TextAlign align) {
    TextParams p;
    p.family = font.family.view();
    p.size = font.size;
    p.line_height = font.line_height;
    p.weight = font.weight;
    // Only WhiteSpace::Normal wraps; every other value keeps the text on its natural lines.
    p.wrap = white_space == WhiteSpace::Normal;
    switch (align) {
    case TextAlign::Left:
        p.align = TextParams::Align::Left;
        break;
    case TextAlign::Center:
        p.align = TextParams::Align::Center;
        break;
    case TextAlign::Right:
        p.align = TextParams::Align::Right;
        break;
    }
    return p;
}

void render_commands(Graphics& g, const DrawList& list) {
    // Counts pushes not yet popped. A PopClip with none open is ignored, so a stray pop cannot
    // remove a clip that the caller pushed around this call.
    int clips = 0;
    for (const DrawCommand& command : list) {
        switch (draw_kind(command)) {
        case DrawKind::Rect:
            draw_rect(g, std::get<DrawRect>(command));
            break;
        case DrawKind::Shadow: {
            const auto& s = std::get<DrawShadow>(command);
            draw_box_shadow(g, s.rect, s.radii, Point{s.shadow.offset_x, s.shadow.offset_y}, s.shadow.blur,
                            s.shadow.spread, s.shadow.color);
            break;
        }
        case DrawKind::Text:
            draw_text_command(g, std::get<DrawTextRun>(command));
            break;
        case DrawKind::Polyline: {
            const auto& p = std::get<DrawPolyline>(command);
            stroke_polyline(g, p.line.points, p.line.closed, p.line.stroke_width, p.color);
            break;
        }
        case DrawKind::PushClip:
            // Axis-aligned: a rounded clip needs a layer with a geometric mask,
            // which Wine's Direct2D draws nothing for. Our rounded clips hold
            // children that are rounded themselves.
            push_clip(g, std::get<DrawPushClip>(command).rect);
            ++clips;
            break;
        case DrawKind::PopClip:
            if (clips > 0) {
                pop_clip(g);
                --clips;
            }
            break;
        }
    }
    while (clips-- > 0)  // an unbalanced list must not leave a clip on the context
        pop_clip(g);
}

namespace {

// self is the TextSystem stored by direct_write_measurer. A max_width of -1 means no width limit,
// so a single line keeps its natural width.
Size measure_line(void* self, std::string_view text, const FontSpec& font) {
    auto* ts = static_cast<TextSystem*>(self);
    TextMetrics m = ts->measure(text, text_params(font, WhiteSpace::NoWrap, TextAlign::Left), -1);
    return Size{m.width, m.height};
}

Size measure_wrapped(void* self, std::string_view text, const FontSpec& font, float max_width) {
    auto* ts = static_cast<TextSystem*>(self);
    TextMetrics m = ts->measure(text, text_params(font, WhiteSpace::Normal, TextAlign::Left), max_width);
    return Size{m.width, m.height};
}

}  // namespace

// Stores a raw pointer to `text`, so the TextSystem must outlive every copy of the returned
// measurer.
TextMeasurer direct_write_measurer(TextSystem& text) {
    TextMeasurer m;
    m.self = &text;
    m.measure_line = measure_line;
    m.measure_wrapped = measure_wrapped;
    return m;
}

Result<Image, UiError> render_draw_list(Graphics& graphics, const DrawList& draw_list, Size logical, float scale) {
    // The pixel size is rounded, not truncated. For example, 100.4 logical pixels at scale 1.5
    // gives 150.6, which becomes 151.
    int w = static_cast<int>(std::lround(logical.width * scale));
    int h = static_cast<int>(std::lround(logical.height * scale));
    return render_offscreen(graphics, w, h, scale, [&](Graphics& g) { render_commands(g, draw_list); });
}

}  // namespace velmora::ui
