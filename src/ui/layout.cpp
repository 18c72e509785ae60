/*
 * Computes a rectangle and a clip for each element of a tree using a subset of CSS flexbox.
 * flatten copies the tree into Layout::nodes in depth-first order, recording each node's parent,
 * the index past its last descendant, and its inherited text style. run then sizes the root.
 * compute sizes boxes recursively, either measuring (cached, with no offsets written) or laying
 * out (storing sizes, and offsets relative to the parent's border box). A last pass in node order
 * turns the offsets into window coordinates and narrows the clips. An unknown length is NaN
 * throughout.
 */
#include "ui/layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmora::ui {

namespace {

// NaN marks a length not known yet (auto, or a fraction of an unknown base); arithmetic keeps it
// NaN, so each use is checked with known().
constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
bool known(float v) { return !std::isnan(v); }
// NaN equals nothing, not even itself, so cache keys must match unknown with unknown explicitly.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Pixels, or a fraction of a known base; unknown for auto or an unknown base.
float resolve(const Length& l, float base) {
    switch (l.kind) {
        case Length::Kind::Auto:
            return kUnknown;
        case Length::Kind::Px:
            return l.value;
        case Length::Kind::Fraction:
            // A fraction scales the base: 0.5 of a 200 px base gives 100.
            return known(base) ? l.value * base : kUnknown;
    }
    return kUnknown;
}

float non_negative(float v) { return v > 0 ? v : 0; }

// Style values come from callers: a NaN, an infinity or a negative size must
// not reach the arithmetic below. Lengths past this are clamped.
constexpr float kHuge = 1e7f;
// Negative values fail v > 0 and become 0; 3e8 becomes 1e7.
float clean_size(float v) { return v > 0 ? std::min(v, kHuge) : 0; }                 // NaN → 0
// Offsets keep their sign, so negative margins and insets pass through, clamped to ±1e7.
float clean_offset(float v) { return std::isnan(v) ? 0 : std::clamp(v, -kHuge, kHuge); }
Edges clean(const Edges& e) {
    return Edges{clean_size(e.top), clean_size(e.right), clean_size(e.bottom), clean_size(e.left)};
}
Edges clean_margin(const Edges& e) {
    return Edges{clean_offset(e.top), clean_offset(e.right), clean_offset(e.bottom), clean_offset(e.left)};
}
float clean_factor(float v) { return v > 0 ? std::min(v, kHuge) : 0; }

// A size property: unknown for auto, never negative.
float resolve_size(const Length& l, float base) {
    float v = resolve(l, base);
    return known(v) ? clean_size(v) : kUnknown;
}
// An inset: may be negative.
float resolve_offset(const Length& l, float base) {
    float v = resolve(l, base);
    return known(v) ? clean_offset(v) : kUnknown;
}

// One remembered measurement: the known width and height asked for (NaN when unknown) and the
// border-box size returned.
struct CacheEntry {
    float kw = 0;
    float kh = 0;
    Size size;
};

// Per-node working data for one layout call, indexed like Layout::nodes.
struct Scratch {
    // Ring of the last four measurements: cache_next is the slot to overwrite next, and cache_used
    // is how many slots are filled.
    std::array<CacheEntry, 4> cache;
    std::uint8_t cache_used = 0;
    std::uint8_t cache_next = 0;
    // Filled by content_min_width on first request; NaN until then.
    float min_content_width = kUnknown;
    Size line = {kUnknown, kUnknown};  // text on one line
    Point offset;                      // border box relative to the parent's border box
    Size size;                         // final border box
};

// One in-flow child while its container is laid out. base is the flex base size, min_main the
// lower bound on the main size, target the main size being resolved, and cross the cross size, NaN
// until known.
struct FlexItem {
    std::uint32_t node = 0;
    float base = 0;
    float min_main = 0;
    float target = 0;
    float cross = 0;
    float margin_main_start = 0, margin_main_end = 0;
    float margin_cross_start = 0, margin_cross_end = 0;
    float grow = 0, shrink = 0;
    bool frozen = false;
    bool stretch = false;  // auto cross size, stretched to the line
};

// Holds the output and the measurer for one layout() call; scratch_ and items_stack_ live only for
// that call.
class Engine {
public:
    Engine(Layout& out, const TextMeasurer& m) : out_(out), measurer_(m) {}

    // Appends e and then its descendants in pre-order, so node i's subtree is exactly indices i to
    // end - 1; the root's parent is -1.
    void flatten(const Element& e, std::int32_t parent, const ResolvedText& inherited,
                 const std::optional<float>& inherited_lh) {
        auto index = static_cast<std::uint32_t>(out_.nodes.size());
        out_.nodes.push_back(LayoutNode{});
        // This reference is used only before the recursion below, which may reallocate nodes.
        LayoutNode& node = out_.nodes.back();
        node.element = &e;
        node.parent = parent;

        ResolvedText t = inherited;
        std::optional<float> lh = inherited_lh;
        const TextProps& p = e.style.text;
        if (p.color) t.color = *p.color;
        // A size, line height or weight that no font can have keeps the inherited one.
        if (p.font_size && *p.font_size > 0 && *p.font_size < 10000) t.font.size = *p.font_size;
        if (p.line_height && *p.line_height >= 0 && *p.line_height < 10000) lh = *p.line_height;
        if (p.font_weight && *p.font_weight >= 1 && *p.font_weight <= 1000) t.font.weight = *p.font_weight;
        if (p.font_family) t.font.family = *p.font_family;
        if (p.white_space) t.white_space = *p.white_space;
        if (p.text_align) t.align = *p.text_align;
        // Line height is inherited only when an ancestor set it explicitly; otherwise it follows
        // this node's font size, so an inherited size of 16 gives 20 and a size of 24 set here
        // gives 30.
        t.font.line_height = lh ? *lh : t.font.size * 1.25f;
        node.text = t;

        // Only boxes contribute children; the children of a Text or Svg element get no nodes.
        if (e.kind == ElementKind::Box) {
            for (const Element& c : e.children) flatten(c, static_cast<std::int32_t>(index), t, lh);
        }
        // Indexed again instead of through node, because the vector may have grown. end is one
        // past the last descendant, so a leaf has end = index + 1.
        out_.nodes[index].end = static_cast<std::uint32_t>(out_.nodes.size());
    }

    // Lays out from the root at a known width, then converts parent-relative offsets to window
    // rectangles; one pass in index order works because each parent precedes its children.
    void run(Size viewport) {
        scratch_.assign(out_.nodes.size(), Scratch{});
        const Style& s = style(0);
        float w = resolve_size(s.width, viewport.width);
        // An auto root width fills the viewport minus the margins: 800 with margin_x(20) gives
        // 760. An auto height stays unknown and comes from the content.
        if (!known(w)) w = non_negative(viewport.width - clean_margin(s.margin).horizontal());
        float h = resolve_size(s.height, viewport.height);
        compute(0, w, h, true);
        // The root's offset is its margin; it is set here because compute writes offsets only for
        // descendants.
        scratch_[0].offset = Point{clean_margin(s.margin).left, clean_margin(s.margin).top};

        Rect window{0, 0, viewport.width, viewport.height};
        for (std::uint32_t i = 0; i < out_.nodes.size(); ++i) {
            LayoutNode& n = out_.nodes[i];
            const Scratch& sc = scratch_[i];
            if (n.parent < 0) {
                n.rect = Rect{sc.offset.x, sc.offset.y, sc.size.width, sc.size.height};
                // The root is clipped to the viewport, so content outside the window never takes a
                // hit.
                n.clip = window;
                continue;
            }
            const LayoutNode& p = out_.nodes[static_cast<std::uint32_t>(n.parent)];
            n.rect = Rect{p.rect.x + sc.offset.x, p.rect.y + sc.offset.y, sc.size.width, sc.size.height};
            n.clip = p.clip;
            const Style& ps = p.element->style;
            // A parent with overflow_hidden clips its descendants to its padding box, which is the
            // border box less the border; the clip only narrows going down the tree.
            if (ps.overflow_hidden) {
                Edges border = clean(ps.border);
                Rect padding_box{p.rect.x + border.left, p.rect.y + border.top,
                                 non_negative(p.rect.width - border.horizontal()),
                                 non_negative(p.rect.height - border.vertical())};
                n.clip = intersect(n.clip, padding_box);
            }
        }
    }

private:
    const Style& style(std::uint32_t i) const { return out_.nodes[i].element->style; }
    ElementKind kind(std::uint32_t i) const { return out_.nodes[i].element->kind; }
    std::uint32_t end(std::uint32_t i) const { return out_.nodes[i].end; }

    // Measures a text node on one line once per layout; without measure_line, the width is 0 and
    // the height is one line height.
    Size text_line(std::uint32_t i) {
        Scratch& sc = scratch_[i];
        if (!known(sc.line.width)) {
            const LayoutNode& n = out_.nodes[i];
            Size line = measurer_.measure_line
                            ? measurer_.measure_line(measurer_.self, n.element->content.view(), n.text.font)
                            : Size{0, n.text.font.line_height};
            sc.line = Size{clean_size(line.width), clean_size(line.height)};
        }
        return sc.line;
    }

    // Wrapped measurements are not cached; without measure_wrapped, the text is treated as one
    // line.
    Size text_wrapped(std::uint32_t i, float width) {
        const LayoutNode& n = out_.nodes[i];
        if (!measurer_.measure_wrapped) return text_line(i);
        Size size = measurer_.measure_wrapped(measurer_.self, n.element->content.view(), n.text.font, width);
        return Size{clean_size(size.width), clean_size(size.height)};
    }

    // The min-content width of the node's content plus its padding and
    // border (its own width property left aside): CSS's content size suggestion.
    float content_min_width(std::uint32_t i) {
        Scratch& sc = scratch_[i];
        if (known(sc.min_content_width)) return sc.min_content_width;
        const Style& s = style(i);
        float result = 0;
        if (kind(i) == ElementKind::Text) {
            // A text that may wrap is asked for its size at width 0; a no-wrap text's min-content
            // width is its whole line.
            result = out_.nodes[i].text.white_space == WhiteSpace::NoWrap ? text_line(i).width
                                                                           : text_wrapped(i, 0).width;
        } else if (kind(i) == ElementKind::Svg) {
            // An SVG has no intrinsic size, so only a pixel width counts.
            result = s.width.kind == Length::Kind::Px ? clean_size(s.width.value) : 0;
        } else {
            bool row = s.display == Display::Flex && s.direction == FlexDirection::Row;
            float sum = 0;
            float max = 0;
            int count = 0;
            // Steps from a child to its next sibling by jumping over the child's subtree with
            // end().
            for (std::uint32_t c = i + 1; c < end(i); c = end(c)) {
                const Style& cs = style(c);
                if (cs.position == Position::Absolute) continue;
                float v = min_content_width(c) + clean_margin(cs.margin).horizontal();
                sum += v;
                max = std::max(max, v);
                ++count;
            }
            // A flex row places children side by side, so widths and gaps add up: 30 and 50 with
            // gap 10 give 90. Any other box stacks its children and takes the widest.
            if (row && count > 1) sum += clean_size(s.gap) * static_cast<float>(count - 1);
            result = (row ? sum : max) + clean(s.padding).horizontal() + clean(s.border).horizontal();
        }
        sc.min_content_width = result;
        return result;
    }

    // What the node asks of its parent's min-content width.
    float min_content_width(std::uint32_t i) {
        const Style& s = style(i);
        // A pixel width replaces the content size and a pixel min width raises it: width 40 with
        // min width 60 asks for 60.
        float result = s.width.kind == Length::Kind::Px ? clean_size(s.width.value) : content_min_width(i);
        if (s.min_width.kind == Length::Kind::Px) result = std::max(result, clean_size(s.min_width.value));
        return result;
    }

    // The border-box size of node i given what is known of it; in layout mode
    // also places its descendants.
    Size compute(std::uint32_t i, float kw, float kh, bool do_layout) {
        Scratch& sc = scratch_[i];
        // Only measurements are cached; a layout call always recomputes because it also writes the
        // sizes and offsets of descendants.
        if (!do_layout) {
            for (std::uint8_t k = 0; k < sc.cache_used; ++k) {
                const CacheEntry& c = sc.cache[k];
                if (same(c.kw, kw) && same(c.kh, kh)) return c.size;
            }
        }
        Size size = compute_uncached(i, kw, kh, do_layout);
        if (do_layout) {
            sc.size = size;
        } else {
            // A fifth distinct (kw, kh) pair overwrites the oldest entry, since cache_next cycles
            // from 0 to 3.
            sc.cache[sc.cache_next] = CacheEntry{kw, kh, size};
            sc.cache_next = static_cast<std::uint8_t>((sc.cache_next + 1) % sc.cache.size());
            sc.cache_used = static_cast<std::uint8_t>(std::min<std::size_t>(sc.cache_used + 1u, sc.cache.size()));
        }
        return size;
    }

    Size compute_uncached(std::uint32_t i, float kw, float kh, bool do_layout) {
        const Style& s = style(i);
        switch (kind(i)) {
            case ElementKind::Text: {
                Size line = text_line(i);
                Size size = line;
                // A known width is taken as given. Normal white space wraps only when the single
                // line does not fit, so a 120 px line in 100 px takes the wrapped height.
                if (known(kw)) {
                    size.width = kw;
                    if (out_.nodes[i].text.white_space == WhiteSpace::Normal) {
                        if (line.width > kw) {
                            size.height = text_wrapped(i, kw).height;
                        } else if (do_layout) {
                            // Laid out on one line: drawn on one line, even where the
                            // renderer's rounding would break it at exactly this width.
                            out_.nodes[i].text.white_space = WhiteSpace::NoWrap;
                        }
                    }
                }
                // A known height overrides the measured one, even when the text needs more.
                if (known(kh)) size.height = kh;
                return size;
            }
            case ElementKind::Svg: {
                // An SVG uses the size the caller knows, then its own pixel size, else 0.
                float w = known(kw) ? kw : (s.width.kind == Length::Kind::Px ? clean_size(s.width.value) : 0);
                float h = known(kh) ? kh : (s.height.kind == Length::Kind::Px ? clean_size(s.height.value) : 0);
                return Size{w, h};
            }
            case ElementKind::Box:
                break;
        }
        const Edges padding = clean(s.padding);
        const Edges border = clean(s.border);
        float pbw = padding.horizontal() + border.horizontal();
        float pbh = padding.vertical() + border.vertical();
        // Callers resolve the size properties; pixels are taken here as well so
        // a node is never measured past its own fixed size.
        float w = known(kw) ? kw : resolve_size(s.width, kUnknown);
        float h = known(kh) ? kh : resolve_size(s.height, kUnknown);
        // Resolved without a base, so only a pixel min width counts; it applies only to a width
        // taken from the content below.
        float min_w = resolve_size(s.min_width, kUnknown);
        if (!known(w)) {
            // An auto width is the max-content width: the children are measured with no width
            // limit, then padding and border are added.
            Size content = flex(i, kUnknown, known(h) ? non_negative(h - pbh) : kUnknown, false);
            w = content.width + pbw;
            if (known(min_w)) w = std::max(w, min_w);
        }
        // The second pass, at the settled width, gives the content height and, in layout mode,
        // places the in-flow children.
        Size content = flex(i, non_negative(w - pbw), known(h) ? non_negative(h - pbh) : kUnknown, do_layout);
        if (!known(h)) h = content.height + pbh;
        // A box is never smaller than its padding plus border: padding 8 and border 1 on each side
        // give at least 18 by 18.
        w = std::max(w, pbw);
        h = std::max(h, pbh);
        // Absolute children are placed after the box size is final, because their insets refer to
        // it.
        if (do_layout) place_absolute(i, w, h);
        return Size{w, h};
    }

    // Places the absolutely positioned children of box i against its padding box (pw × ph);
    // percentages of insets and sizes use that box.
    void place_absolute(std::uint32_t i, float w, float h) {
        const Style& s = style(i);
        const Edges border = clean(s.border);
        const Edges padding = clean(s.padding);
        float pw = non_negative(w - border.horizontal());
        float ph = non_negative(h - border.vertical());
        for (std::uint32_t c = i + 1; c < end(i); c = end(c)) {
            const Style& cs = style(c);
            if (cs.position != Position::Absolute) continue;
            const Edges margin = clean_margin(cs.margin);
            float l = cs.left ? resolve_offset(*cs.left, pw) : kUnknown;
            float r = cs.right ? resolve_offset(*cs.right, pw) : kUnknown;
            float t = cs.top ? resolve_offset(*cs.top, ph) : kUnknown;
            float b = cs.bottom ? resolve_offset(*cs.bottom, ph) : kUnknown;
            float cw = resolve_size(cs.width, pw);
            float ch = resolve_size(cs.height, ph);
            // Both horizontal insets with an auto width fix the width: pw 200, left 10, right 20
            // and no margin give 170.
            if (!known(cw) && known(l) && known(r)) cw = non_negative(pw - l - r - margin.horizontal());
            if (!known(ch) && known(t) && known(b)) ch = non_negative(ph - t - b - margin.vertical());
            // Otherwise the width is measured with no limit, and then the height is measured at
            // that width.
            if (!known(cw)) cw = compute(c, kUnknown, ch, false).width;
            if (!known(ch)) ch = compute(c, cw, kUnknown, false).height;
            Size size = compute(c, cw, ch, true);
            float x = known(l) ? l + margin.left
                      : known(r) ? pw - r - margin.right - size.width
                                 : padding.left + margin.left;
            float y = known(t) ? t + margin.top
                      : known(b) ? ph - b - margin.bottom - size.height
                                 : padding.top + margin.top;
            // Offsets are relative to the parent's border box, so the border is added back.
            scratch_[c].offset = Point{border.left + x, border.top + y};
        }
    }

    // Lays out the in-flow children of box i inside a content box of
    // inner_w × inner_h (either may be unknown); gives the content size used.
    Size flex(std::uint32_t i, float inner_w, float inner_h, bool do_layout) {
        const Style& s = style(i);
        // A box that is not flex is laid out as a column: items stretch across and start at the
        // top, with no gap, and they neither grow nor shrink.
        const bool is_flex = s.display == Display::Flex;
        const bool row = is_flex && s.direction == FlexDirection::Row;
        const AlignItems align = is_flex ? s.align_items : AlignItems::Stretch;
        const JustifyContent justify = is_flex ? s.justify : JustifyContent::Start;
        const float gap = is_flex ? clean_size(s.gap) : 0;
        const float main_size = row ? inner_w : inner_h;
        const float cross_size = row ? inner_h : inner_w;

        std::size_t first = items_stack_.size();
        for (std::uint32_t c = i + 1; c < end(i); c = end(c)) {
            const Style& cs = style(c);
            if (cs.position == Position::Absolute) continue;
            FlexItem it;
            it.node = c;
            const Edges margin = clean_margin(cs.margin);
            it.margin_main_start = row ? margin.left : margin.top;
            it.margin_main_end = row ? margin.right : margin.bottom;
            it.margin_cross_start = row ? margin.top : margin.left;
            it.margin_cross_end = row ? margin.bottom : margin.right;
            it.grow = is_flex ? clean_factor(cs.flex_grow) : 0;
            it.shrink = is_flex ? clean_factor(cs.flex_shrink) : 0;
            float cw = resolve_size(cs.width, inner_w);
            float ch = resolve_size(cs.height, inner_h);
            float main_prop = row ? cw : ch;
            float cross_prop = row ? ch : cw;
            // An item stretches when its cross size is auto and the container aligns stretch,
            // unless it is an SVG, which keeps its own size.
            it.stretch = !known(cross_prop) && align == AlignItems::Stretch && kind(c) != ElementKind::Svg;
            float cross_avail = known(cross_size)
                                    ? non_negative(cross_size - it.margin_cross_start - it.margin_cross_end)
                                    : kUnknown;
            // The cross size known before the main size is resolved.
            float cross_known = known(cross_prop) ? cross_prop : (it.stretch ? cross_avail : kUnknown);
            if (!row && !known(cross_known) && known(cross_avail)) {
                // Fit-content width in a column: the max-content width, no wider than the column.
                float max_content = compute(c, kUnknown, kUnknown, false).width;
                // The max-content width is clamped to the column but never below the min-content
                // width: max 300, column 200 and min 120 give 200, while min 250 would give 250.
                cross_known = std::max(std::min(max_content, cross_avail), min_content_width(c));
            }
            it.cross = cross_known;

            float basis = kUnknown;
            // The basis comes first from flex_basis (flex containers only), then from the main
            // size property, and last from the measured content.
            if (is_flex) basis = resolve_size(cs.flex_basis, main_size);
            if (!known(basis)) basis = main_prop;
            float content_main = kUnknown;
            // Measures the content along the main axis at most once per item, since both the basis
            // and the minimum may need it.
            auto content = [&]() {
                if (!known(content_main)) {
                    content_main = row ? compute(c, kUnknown, cross_known, false).width
                                       : compute(c, cross_known, kUnknown, false).height;
                }
                return content_main;
            };
            if (!known(basis)) basis = content();
            it.base = basis;

            // Minimum main size: min width when set, else the automatic minimum.
            float min_main = 0;
            if (row && !cs.min_width.is_auto()) {
                min_main = resolve_size(cs.min_width, inner_w);
                // A percentage of an unknown width resolves to nothing and counts as 0.
                if (!known(min_main)) min_main = 0;
            } else if (it.shrink > 0 && !cs.overflow_hidden && known(main_size)) {
                float suggestion = row ? content_min_width(c) : content();
                if (known(main_prop)) suggestion = std::min(suggestion, main_prop);
                min_main = suggestion;
            }
            it.min_main = min_main;
            it.target = std::max(it.base, it.min_main);
            items_stack_.push_back(it);
        }
        // items_stack_ holds this container's items from `first` on (compute
        // recurses, and nested containers push and pop above them).
        std::size_t count = items_stack_.size() - first;
        auto item = [&](std::size_t k) -> FlexItem& { return items_stack_[first + k]; };
        // Gaps lie only between items, so 3 items with gap 12 take 24.
        float gaps = count > 1 ? gap * static_cast<float>(count - 1) : 0;

        // Resolve the flexible lengths (CSS flexbox 9.7) when the main size is known.
        float used_main = main_size;
        if (known(main_size) && count > 0) {
            float hypothetical = gaps;
            for (std::size_t k = 0; k < count; ++k) {
                hypothetical += item(k).target + item(k).margin_main_start + item(k).margin_main_end;
            }
            // One test decides for all items whether space is handed out or taken away.
            bool growing = hypothetical < main_size;
            for (std::size_t k = 0; k < count; ++k) {
                FlexItem& it = item(k);
                float factor = growing ? it.grow : it.shrink;
                // Items with a zero factor, and shrinking items whose minimum already exceeds
                // their base, freeze at their target; the rest restart from their base.
                it.frozen = factor <= 0 || (growing && it.base > it.target) || (!growing && it.base < it.target);
                if (!it.frozen) it.target = it.base;
            }
            // Each round shares the free space among unfrozen items, clamps them to their minimum
            // and freezes those clamped; the 64-round cap bounds the loop.
            for (int round = 0; round < 64; ++round) {
                float used = gaps;
                float factors = 0;
                float scaled = 0;
                bool any = false;
                for (std::size_t k = 0; k < count; ++k) {
                    const FlexItem& it = item(k);
                    // Frozen items count at their target, unfrozen ones at their base.
                    used += it.margin_main_start + it.margin_main_end + (it.frozen ? it.target : it.base);
                    if (!it.frozen) {
                        any = true;
                        factors += growing ? it.grow : it.shrink;
                        scaled += it.shrink * it.base;
                    }
                }
                if (!any) break;
                float free = main_size - used;
                // Grow factors that sum below 1 hand out only that share: one item with grow 0.5
                // and 100 px free gains 50.
                if (growing && factors < 1) free *= factors;
                float violation = 0;
                for (std::size_t k = 0; k < count; ++k) {
                    FlexItem& it = item(k);
                    if (it.frozen) continue;
                    if (growing) {
                        it.target = it.base + (factors > 0 ? free * it.grow / factors : 0);
                    } else {
                        // Shrinking is weighted by shrink times base: bases 100 and 300 with
                        // shrink 1 in 300 px lose 25 and 75, ending at 75 and 225.
                        it.target = it.base + (scaled > 0 ? free * it.shrink * it.base / scaled : 0);
                    }
                    float clamped = std::max(it.target, it.min_main);
                    // Clamping only raises targets, so violation is never negative.
                    violation += clamped - it.target;
                    it.target = clamped;
                }
                for (std::size_t k = 0; k < count; ++k) {
                    FlexItem& it = item(k);
                    if (it.frozen) continue;
                    // With no violation every item is final; otherwise only the items held at
                    // their minimum freeze, and the rest share again.
                    if (violation == 0 || (violation > 0 && it.target <= it.min_main)) it.frozen = true;
                }
                if (violation == 0) break;
            }
        } else {
            // With no main size, the items keep their targets and the container takes their sum.
            used_main = gaps;
            for (std::size_t k = 0; k < count; ++k) {
                used_main += item(k).target + item(k).margin_main_start + item(k).margin_main_end;
            }
        }

        // Cross sizes, and the line's cross size when the container's is unknown.
        float line_cross = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!known(item(k).cross)) {
                // compute may grow items_stack_: no reference into it across the call.
                std::uint32_t c = item(k).node;
                float target = item(k).target;
                // An item of unknown cross size is measured at its resolved main size.
                float cross = row ? compute(c, target, kUnknown, false).height
                                  : compute(c, kUnknown, target, false).width;
                item(k).cross = cross;
            }
            const FlexItem& it = item(k);
            line_cross = std::max(line_cross, it.cross + it.margin_cross_start + it.margin_cross_end);
        }
        // An unknown container cross size becomes the largest outer cross size on the single line.
        float used_cross = known(cross_size) ? cross_size : line_cross;
        for (std::size_t k = 0; k < count; ++k) {
            FlexItem& it = item(k);
            // Stretched items already received a known cross size above; here they fill the
            // measured line.
            if (it.stretch && !known(cross_size)) {
                it.cross = non_negative(used_cross - it.margin_cross_start - it.margin_cross_end);
            }
        }

        if (do_layout) {
            float taken = gaps;
            for (std::size_t k = 0; k < count; ++k) {
                taken += item(k).target + item(k).margin_main_start + item(k).margin_main_end;
            }
            // The free space left on the main axis; it is negative when the items overflow.
            float free = used_main - taken;
            float pos = 0;
            float between = gap;
            switch (justify) {
                case JustifyContent::Start:
                    break;
                case JustifyContent::Center:
                    pos = free / 2;
                    break;
                case JustifyContent::End:
                    pos = free;
                    break;
                case JustifyContent::SpaceBetween:
                    // SpaceBetween spreads only positive free space: 3 items, gap 10 and 60 px
                    // free put 40 between each pair.
                    if (count > 1 && free > 0) between += free / static_cast<float>(count - 1);
                    break;
            }
            // Children are placed inside the container's border and padding.
            float origin_x = clean(s.border).left + clean(s.padding).left;
            float origin_y = clean(s.border).top + clean(s.padding).top;
            for (std::size_t k = 0; k < count; ++k) {
                FlexItem it = item(k);  // a copy: compute below may grow items_stack_
                float outer_cross = it.cross + it.margin_cross_start + it.margin_cross_end;
                float cross_pos = 0;
                switch (align) {
                    case AlignItems::Stretch:
                    case AlignItems::Start:
                        break;
                    case AlignItems::Center:
                        cross_pos = (used_cross - outer_cross) / 2;
                        break;
                    case AlignItems::End:
                        cross_pos = used_cross - outer_cross;
                        break;
                }
                float main_pos = pos + it.margin_main_start;
                cross_pos += it.margin_cross_start;
                Size size = row ? compute(it.node, it.target, it.cross, true)
                                : compute(it.node, it.cross, it.target, true);
                scratch_[it.node].offset = row ? Point{origin_x + main_pos, origin_y + cross_pos}
                                               : Point{origin_x + cross_pos, origin_y + main_pos};
                // The next item starts after this item's margins, its laid-out size and the
                // spacing.
                pos += it.margin_main_start + (row ? size.width : size.height) + it.margin_main_end + between;
            }
        }
        items_stack_.resize(first);
        // Returned as width and height, whatever the direction.
        return row ? Size{used_main, used_cross} : Size{used_cross, used_main};
    }

    Layout& out_;
    const TextMeasurer& measurer_;
    std::vector<Scratch> scratch_;
    std::vector<FlexItem> items_stack_;
};

}  // namespace

// The nodes point at elements of root, so the Layout may be used only while that tree lives.
Layout layout(const Element& root, Size viewport, const TextMeasurer& measurer) {
    Layout out;
    out.viewport = viewport;
    out.nodes.reserve(64);
    Engine engine(out, measurer);
    engine.flatten(root, -1, ResolvedText{}, std::nullopt);
    engine.run(viewport);
    return out;
}

// The first node with this id in tree order, found by a linear scan over the nodes.
const LayoutNode* find_node(const Layout& layout, std::string_view id) {
    for (const LayoutNode& n : layout.nodes) {
        if (n.element->element_id == id) return &n;
    }
    return nullptr;
}

}  // namespace velmora::ui
