/*
 * Turns a laid-out tree into draw commands by walking the Layout's flat node array depth-first
 * from node 0. Each node's end index points one past its subtree, so children are visited by
 * jumping from c to nodes[c].end. For each node, Painter applies the matching conditional style
 * patches over the base style, with later patches winning. It passes an inherited text-colour
 * override and the focus-visible flag down to the children. Text and SVG nodes emit their content
 * and stop; boxes emit shadows, a rect, an optional clip push, their children and the matching
 * pop.
 */
#include "ui/draw_list.h"

#include <algorithm>

#include "ui/interaction.h"

namespace velmora::ui {

namespace {

// Because v > 0 is false for NaN, NaN and negatives become 0, and infinity is capped: -3 becomes 0
// and inf becomes 1e7.
float clean(float v) { return v > 0 ? std::min(v, 1e7f) : 0; }  // NaN and negatives: 0
Edges clean(const Edges& e) { return Edges{clean(e.top), clean(e.right), clean(e.bottom), clean(e.left)}; }
Corners clean(const Corners& c) {
    return Corners{clean(c.top_left), clean(c.top_right), clean(c.bottom_right), clean(c.bottom_left)};
}

class Painter {
public:
    Painter(const Layout& l, const InteractionState& s, SvgCache* svgs, DrawList& out)
        : layout_(l), state_(s), svgs_(svgs), out_(out) {}

    // in_focus_visible: an ancestor has the focus, shown for the keyboard.
    void node(std::uint32_t i, std::optional<Color> color_override, bool in_focus_visible) {
        const LayoutNode& n = layout_.nodes[i];
        const Element& e = *n.element;
        const Style& s = e.style;
        // Focus only shows when it came from the keyboard, so an element focused by a mouse click
        // gets no focus-visible patch.
        const bool focus_visible = !e.element_id.empty() && state_.keyboard_input && state_.focused == e.element_id;

        // Conditional styles, in increasing priority.
        const StylePatch* patches[4] = {nullptr, nullptr, nullptr, nullptr};
        // Elements without an id are skipped, so an empty id can never match an empty hovered or
        // pressed state.
        if (!e.element_id.empty()) {
            if (s.hover && state_.hovered == e.element_id) patches[0] = &*s.hover;
            if (s.pressed && state_.pressed == e.element_id) patches[1] = &*s.pressed;
        }
        if (s.ancestor_focus_visible && in_focus_visible) patches[2] = &*s.ancestor_focus_visible;
        if (s.focus_visible && focus_visible) patches[3] = &*s.focus_visible;
        const Fill* fill = &s.background;
        const std::vector<BoxShadow>* shadows = &s.box_shadows;
        Color border_color = s.border_color;
        // An element with its own text colour drops the ancestor's override, but its own patches
        // in the loop below can set one again.
        if (s.text.color) color_override.reset();  // its own colour beats an ancestor's patch
        for (const StylePatch* p : patches) {
            if (!p) continue;
            if (p->background) fill = &*p->background;
            if (p->box_shadows) shadows = &*p->box_shadows;
            if (p->border_color) border_color = *p->border_color;
            if (p->text_color) color_override = *p->text_color;
        }
        // Example: a hovered button whose patch sets white text makes a child text without its own
        // colour draw in white.
        Color color = color_override ? *color_override : n.text.color;

        switch (e.kind) {
            case ElementKind::Text:
                if (!e.content.empty()) {
                    out_.push_back(DrawTextRun{n.rect, e.content, n.text.font, color, n.text.white_space, n.text.align});
                }
                return;
            case ElementKind::Svg:
                svg(n, color);
                return;
            case ElementKind::Box:
                break;
        }

        const Edges border = clean(s.border);
        const Corners radii = clean(s.radii);
        // CSS paints the first shadow on top.
        for (auto it = shadows->rbegin(); it != shadows->rend(); ++it) {
            out_.push_back(DrawShadow{n.rect, radii, *it});
        }
        bool has_fill = !std::holds_alternative<std::monostate>(*fill);
        // A border needs a nonzero width and a non-transparent colour, so a 1px border with alpha
        // 0 draws nothing.
        bool has_border = border != Edges{} && border_color.a != 0;
        if (has_fill || has_border) {
            out_.push_back(DrawRect{n.rect, radii, *fill, has_border ? border : Edges{},
                                    has_border ? border_color : kTransparent});
        }
        // The clip is pushed only for a node that has children (end > i + 1), so a leaf that hides
        // overflow pushes nothing.
        bool clip = s.overflow_hidden && n.end > i + 1;
        if (clip) {
            // The clip follows the padding box: a 100×40 box with 2px borders clips to 96×36 at
            // x+2, y+2.
            Rect padding_box{n.rect.x + border.left, n.rect.y + border.top,
                             std::max(0.0f, n.rect.width - border.horizontal()),
                             std::max(0.0f, n.rect.height - border.vertical())};
            Corners r = radii;
            // Each inner radius is the outer radius minus the thicker of its two adjacent borders:
            // a radius of 8 with borders of 2 and 3 becomes 5, and never goes below 0.
            r.top_left = std::max(0.0f, r.top_left - std::max(border.top, border.left));
            r.top_right = std::max(0.0f, r.top_right - std::max(border.top, border.right));
            r.bottom_right = std::max(0.0f, r.bottom_right - std::max(border.bottom, border.right));
            r.bottom_left = std::max(0.0f, r.bottom_left - std::max(border.bottom, border.left));
            out_.push_back(DrawPushClip{padding_box, r});
        }
        for (std::uint32_t c = i + 1; c < n.end; c = layout_.nodes[c].end) {
            // A child sees focus-visible when this node or any ancestor shows it.
            node(c, color_override, in_focus_visible || focus_visible);
        }
        if (clip) out_.push_back(DrawPopClip{});
    }

private:
    void svg(const LayoutNode& n, Color color) {
        // Without a cache, or with a zero-size box, no icon is drawn.
        if (!svgs_ || n.rect.width <= 0 || n.rect.height <= 0) return;
        auto doc = load_svg(*svgs_, n.element->content.view());
        if (!doc.has_value()) return;  // a missing or broken icon draws nothing; its box keeps its place
        for (Polyline& line : flatten_svg(*doc.value(), n.rect)) {
            out_.push_back(DrawPolyline{std::move(line), color});
        }
    }

    const Layout& layout_;
    const InteractionState& state_;
    SvgCache* svgs_;
    DrawList& out_;
};

}  // namespace

DrawList paint(const Layout& layout, const InteractionState& state, SvgCache* svgs) {
    DrawList out;
    if (layout.nodes.empty()) return out;
    // The capacity is about one command per node plus slack; commands beyond it are still appended
    // normally.
    out.reserve(layout.nodes.size() + 8);
    Painter(layout, state, svgs, out).node(0, std::nullopt, false);
    return out;
}

}  // namespace velmora::ui
