// Hit testing and the interaction state of a window.
//
// The state (hovered, pressed and focused element ids, and whether the latest
// input came from the keyboard) is kept by the window, never by the elements:
// the tree is rebuilt on every render and the ids tie the state to whatever
// the new tree holds. The event functions below update the state from a
// window event and the current Layout and say whether anything changed (then
// the window paints again, since conditional styles follow the state). They
// never call listeners: pointer_up and activate_focused return the click, and
// the window calls the listener (find_click_listener) with its context. UI
// thread only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ui/element.h"
#include "ui/geometry.h"
#include "ui/layout.h"
#include "ui/shared_string.h"
#include "ui/style.h"

namespace velmora::ui {

struct InteractionState {
    SharedString hovered;  // innermost element with an id under the pointer
    SharedString pressed;  // element with an id where the left button went down, until it goes up
    SharedString focused;  // element with the keyboard focus
    bool keyboard_input = false;  // the latest input was a key: the focused element shows focus_visible
    bool operator==(const InteractionState&) const = default;
};

// What lies under a point. Nodes are tested in reverse paint order; a node
// counts if the point is inside its rectangle and its clip. Testing stops
// after the first node that blocks the pointer, so nothing painted before it
// (its ancestors included) is hit where it lies.
struct HitResult {
    std::vector<std::uint32_t> chain;  // nodes under the point, topmost first
    SharedString id;                   // first id along the chain; empty: none
    Cursor cursor = Cursor::Default;   // first non-default cursor along the chain
    WindowControl control = WindowControl::None;  // first window-control area along the chain
    std::int32_t focusable = -1;       // first node along the chain with a tab index, -1: none
};

HitResult hit_test(const Layout& layout, Point p);

// The pointer moved to p (inside the client area).
bool pointer_move(InteractionState& state, const Layout& layout, Point p);
// The pointer left the window.
bool pointer_leave(InteractionState& state);
// Left button down at p: the hit id becomes pressed; focus moves to the
// nearest focusable element under the pointer, or is cleared; the latest input
// is now the pointer.
bool pointer_down(InteractionState& state, const Layout& layout, Point p);
// Left button up at p: a click when the pressed id is the id under p. The
// pressed id is cleared either way.
std::optional<ClickEvent> pointer_up(InteractionState& state, const Layout& layout, Point p);
// The button was lost without a release (capture lost, window deactivated).
bool pointer_cancel(InteractionState& state);

// Tab order: nodes with a tab index >= 0, positive indices first in ascending
// order, then index 0, ties in tree order (as in HTML). Node indices.
std::vector<std::uint32_t> tab_order(const Layout& layout);
// Tab (backwards: Shift+Tab): focus the next (previous) element in tab order,
// wrapping around; from no focus (or a focus no longer in the tree), the first
// (last). Marks the latest input as the keyboard's. False when nothing is focusable.
bool focus_next(InteractionState& state, const Layout& layout, bool backwards);
// Any other key: the latest input is the keyboard's.
bool key_input(InteractionState& state);
// Enter / Space: a click on the focused element, if it is in the tree.
std::optional<ClickEvent> activate_focused(InteractionState& state, const Layout& layout);

// The listener of the first element with this id that has one, or nullptr.
const ClickListener* find_click_listener(const Layout& layout, std::string_view id);

}  // namespace velmora::ui
