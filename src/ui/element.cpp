/*
 * Builds the three kinds of element and finds one by id; the mutable find_by_id reuses the const
 * depth-first search, which checks a node before its children.
 */
#include "ui/element.h"

namespace velmora::ui {

Element div() { return Element{}; }

Element text(SharedString content) {
    Element e;
    e.kind = ElementKind::Text;
    e.content = std::move(content);
    return e;
}

Element svg(SharedString asset_path) {
    Element e;
    e.kind = ElementKind::Svg;
    e.content = std::move(asset_path);
    return e;
}

const Element* find_by_id(const Element& root, std::string_view id) {
    if (root.element_id == id) return &root;
    for (const Element& c : root.children) {
        if (const Element* found = find_by_id(c, id)) return found;
    }
    return nullptr;
}

Element* find_by_id(Element& root, std::string_view id) {
    // The cast only removes a constness that root never had.
    return const_cast<Element*>(find_by_id(std::as_const(root), id));
}

}  // namespace velmora::ui
