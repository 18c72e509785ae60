// Layout: a pure function from an element tree to the absolute rectangle of
// every element, in logical pixels.
//
// The flex engine follows CSS flexbox where our subset overlaps with it:
// single-line containers (no wrapping of items), grow / shrink / basis (a
// relative basis resolves against the container's inner main size), align
// items with the default stretch, justify content, gap, margins, padding,
// borders, fixed / percentage / auto sizes, min width, the automatic minimum
// size of flex items (their min-content size unless overflow is hidden), and
// absolutely positioned children placed by their insets in the parent's
// padding box. Texts are measured through the TextMeasurer and wrap at their
// box's width unless white space is NoWrap.
//
// The Layout points into the tree it was made from (LayoutNode::element): keep
// the tree alive and unchanged while the Layout is used (the window keeps both
// in its current frame). UI thread; no state survives between calls.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/color.h"
#include "ui/element.h"
#include "ui/geometry.h"
#include "ui/text_measurer.h"

namespace velmora::ui {

// Text properties after inheritance (the base style; conditional styles are
// applied by paint). A text node that layout placed on one line gets white
// space NoWrap, so the renderer never breaks what layout measured unbroken.
struct ResolvedText {
    Color color = kBlack;
    FontSpec font;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextAlign align = TextAlign::Left;
};

struct LayoutNode {
    const Element* element = nullptr;
    Rect rect;   // border box, window coordinates
    Rect clip;   // visible part of the window for this node: the ancestors' overflow-hidden padding boxes intersected
    std::int32_t parent = -1;    // index of the parent node, -1 for the root
    std::uint32_t end = 0;       // one past this node's last descendant (nodes are in pre-order)
    ResolvedText text;
};

struct Layout {
    Size viewport;
    std::vector<LayoutNode> nodes;  // pre-order: each node, then its descendants; nodes[0] is the root
};

// The root is placed at (0, 0); its percentages resolve against the viewport,
// an auto width fills the viewport and an auto height fits the content.
Layout layout(const Element& root, Size viewport, const TextMeasurer& measurer);
// A Layout of a temporary tree would point into freed memory.
Layout layout(const Element&& root, Size viewport, const TextMeasurer& measurer) = delete;

// The first node whose element has this id (tree order), or nullptr.
const LayoutNode* find_node(const Layout& layout, std::string_view id);

}  // namespace velmora::ui
