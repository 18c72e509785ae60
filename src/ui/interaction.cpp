/*
 * Turns pointer and key events into changes of InteractionState by hit-testing the current Layout.
 * hit_test visits nodes from last to first, so a descendant answers before its ancestors. The
 * pointer functions keep the ids it finds, and tab order and activation find nodes by element id,
 * so the state carries over to a rebuilt tree whose ids stay the same.
 */
#include "ui/interaction.h"

#include <algorithm>
#include <utility>

namespace velmora::ui {

HitResult hit_test(const Layout& layout, Point p) {
    HitResult r;
    bool have_cursor = false;
    for (std::size_t k = layout.nodes.size(); k-- > 0;) {
        const LayoutNode& n = layout.nodes[k];
        if (!n.rect.contains(p) || !n.clip.contains(p)) continue;
        const Style& s = n.element->style;
        r.chain.push_back(static_cast<std::uint32_t>(k));
        // Only the first id is kept, so the deepest element with an id under the point wins over
        // its ancestors.
        if (r.id.empty() && !n.element->element_id.empty()) r.id = n.element->element_id;
        if (!have_cursor && s.cursor != Cursor::Default) {
            r.cursor = s.cursor;
            have_cursor = true;
        }
        if (r.control == WindowControl::None) r.control = s.window_control;
        // A node takes focus only with a non-negative tab index and an id, since focus is stored
        // as an id.
        if (r.focusable < 0 && s.tab_index && *s.tab_index >= 0 && !n.element->element_id.empty()) {
            r.focusable = static_cast<std::int32_t>(k);
        }
        // The blocking node is recorded before the loop stops, so it still counts; only nodes
        // earlier in the order are shut out.
        if (s.blocks_pointer) break;
    }
    return r;
}

bool pointer_move(InteractionState& state, const Layout& layout, Point p) {
    HitResult hit = hit_test(layout, p);
    if (state.hovered == hit.id) return false;
    state.hovered = hit.id;
    return true;
}

bool pointer_leave(InteractionState& state) {
    if (state.hovered.empty()) return false;
    state.hovered = SharedString();
    return true;
}

bool pointer_down(InteractionState& state, const Layout& layout, Point p) {
    InteractionState before = state;
    HitResult hit = hit_test(layout, p);
    state.hovered = hit.id;
    state.pressed = hit.id;
    state.focused = hit.focusable >= 0 ? layout.nodes[static_cast<std::uint32_t>(hit.focusable)].element->element_id
                                       : SharedString();
    state.keyboard_input = false;
    return !(state == before);
}

std::optional<ClickEvent> pointer_up(InteractionState& state, const Layout& layout, Point p) {
    HitResult hit = hit_test(layout, p);
    SharedString pressed = state.pressed;
    state.pressed = SharedString();
    state.hovered = hit.id;
    // A press that began on no id, or a release over a different id, yields no click.
    if (pressed.empty() || !(pressed == hit.id)) return std::nullopt;
    return ClickEvent{pressed, p, false};
}

bool pointer_cancel(InteractionState& state) {
    if (state.pressed.empty()) return false;
    state.pressed = SharedString();
    return true;
}

std::vector<std::uint32_t> tab_order(const Layout& layout) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < layout.nodes.size(); ++k) {
        const Element& e = *layout.nodes[k].element;
        if (e.style.tab_index && *e.style.tab_index >= 0 && !e.element_id.empty()) order.push_back(k);
    }
    // (0 for a positive index, 1 for 0; the index): every positive index,
    // INT_MAX too, comes before the zeros.
    auto rank = [&](std::uint32_t k) {
        int t = *layout.nodes[k].element->style.tab_index;
        return std::pair{t > 0 ? 0 : 1, t};
    };
    // A stable sort keeps tree order among equal ranks: tab indices 2, 0, 1, 0 come out as 1, 2,
    // 0, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
    return order;
}

bool focus_next(InteractionState& state, const Layout& layout, bool backwards) {
    state.keyboard_input = true;
    std::vector<std::uint32_t> order = tab_order(layout);
    if (order.empty()) return false;
    std::size_t n = order.size();
    std::size_t next = backwards ? n - 1 : 0;
    if (!state.focused.empty()) {
        for (std::size_t k = 0; k < n; ++k) {
            if (layout.nodes[order[k]].element->element_id == state.focused) {
                // Wraps around: with n = 3, forward from k = 2 gives 0, and backward from k = 0
                // gives 2.
                next = backwards ? (k + n - 1) % n : (k + 1) % n;
                break;
            }
        }
    }
    state.focused = layout.nodes[order[next]].element->element_id;
    return true;
}

bool key_input(InteractionState& state) {
    if (state.keyboard_input) return false;
    state.keyboard_input = true;
    return true;
}

std::optional<ClickEvent> activate_focused(InteractionState& state, const Layout& layout) {
    state.keyboard_input = true;
    if (state.focused.empty()) return std::nullopt;
    const LayoutNode* n = find_node(layout, state.focused.view());
    if (!n) return std::nullopt;
    // A key has no pointer position, so the click reports the centre of the focused node: rect
    // {10, 20, 100, 40} gives (60, 40).
    return ClickEvent{state.focused, Point{n->rect.x + n->rect.width / 2, n->rect.y + n->rect.height / 2}, true};
}

const ClickListener* find_click_listener(const Layout& layout, std::string_view id) {
    if (id.empty()) return nullptr;
    for (const LayoutNode& n : layout.nodes) {
        // Elements that share the id but have no listener are skipped, so the first one with a
        // listener is returned.
        if (n.element->element_id == id && n.element->click) return &n.element->click;
    }
    return nullptr;
}

}  // namespace velmora::ui
