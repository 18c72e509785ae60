// Hit testing, the interaction state (hover, press, click, focus and Tab
// order) and the conditional styles that paint lays over the base styles.
#include <gtest/gtest.h>

#include <climits>

#include "ui/draw_list.h"
#include "ui/interaction.h"
#include "ui/layout.h"

namespace velmora::ui {
namespace {

// All tests here share the fixed-width measurer, so text sizes are exact and the rectangles are
// predictable.
const TextMeasurer kMeasurer = fixed_width_measurer();
// The window size; points such as `624 - 23` are counted back from its right edge.
constexpr Size kWindow{624, 428};

// Returns the centre of the node with this id. If the id is missing, it records a failure and
// returns (-1, -1), which lies outside every element, so later checks fail instead of crashing.
Point centre(const Layout& l, std::string_view id) {
    const LayoutNode* n = find_node(l, id);
    EXPECT_NE(n, nullptr) << id;
    return n ? Point{n->rect.x + n->rect.width / 2, n->rect.y + n->rect.height / 2} : Point{-1, -1};
}

// A drawn title bar: the whole bar is the drag area; the caption buttons
// block the pointer from it and declare their own areas.
Element window_tree(bool block_caption_buttons) {
    // The caption group is pinned top-right at full bar height. Its two 46-px buttons run left to
    // right, so minimize covers x 532–578 and close covers 578–624.
    Element group = div().absolute().top(0).right(0).h_full().flex().flex_row();
    const std::pair<const char*, WindowControl> buttons[] = {{"minimize", WindowControl::Minimize},
                                                             {"close", WindowControl::Close}};
    for (const auto& [id, control] : buttons) {
        // Each button declares its own control area, so a hit on it reports Minimize or Close
        // rather than the bar's Drag.
        Element b = div().id(id).window_control(control).w(46).h_full().flex().items_center().justify_center()
                        .child(text("x"));
        // With blocking on, the hit search stops at the button and never reaches the bar behind
        // it.
        if (block_caption_buttons) b.block_pointer();
        group.child(std::move(b));
    }
    // A column: a 32-px title bar on top, then a padded body. The body holds three focusable rows
    // and one row without a tab index.
    return div().w_full().h_full().flex().flex_col()
        .child(div().id("bar").relative().h(32).flex_none().window_control(WindowControl::Drag).flex()
                   .items_center().justify_center().child(div().id("name").child(text("Velmora")))
                   .child(std::move(group)))
        .child(div().flex_1().flex().flex_col().gap(8).padding(20)
                   .child(div().id("desktop").tab_index(0).cursor_pointer().flex().items_center().gap(12)
                              .child(div().w(20).h(20))
                              .child(div().child(text("Создать ярлык"))))
                   .child(div().id("consent").tab_index(0).cursor_pointer().h(20))
                   .child(div().id("disabled").h(40))  // a disabled button: no tab index
                   .child(div().id("next").tab_index(0).cursor_pointer().h(40)));
}

TEST(HitTest, WindowControlAreasAndTheBlockingCaptionButtons) {
    Element tree = window_tree(true);
    Layout l = layout(tree, kWindow, kMeasurer);
    struct Case {
        Point p;
        WindowControl control;
        const char* id;
    };
    // 601 is the centre of close (578–624), and 555 is the centre of minimize. y 31 is the last
    // row of the 32-px bar. x 531 is one pixel left of the group, which starts at 532.
    const Case cases[] = {
        {{10, 10}, WindowControl::Drag, "bar"},
        {{312, 16}, WindowControl::Drag, "name"},  // over the product name: still the caption
        {{624 - 23, 16}, WindowControl::Close, "close"},
        {{624 - 23 - 3, 12}, WindowControl::Close, "close"},   // over the glyph inside the button
        {{624 - 69, 31}, WindowControl::Minimize, "minimize"},
        {{624 - 93, 16}, WindowControl::Drag, "bar"},          // just left of the group
        {{300, 200}, WindowControl::None, ""},
        {{700, 10}, WindowControl::None, ""},                  // outside the window
    };
    for (const Case& c : cases) {
        // `hit_test` gives the control area, the nearest id and the chain of node indices under
        // the point.
        HitResult hit = hit_test(l, c.p);
        EXPECT_EQ(hit.control, c.control) << c.p.x << "," << c.p.y;
        EXPECT_EQ(hit.id.view(), c.id) << c.p.x << "," << c.p.y;
    }
    // Blocking stops the search: the bar behind the button is not in the chain.
    HitResult hit = hit_test(l, {624 - 23, 16});
    // The chain holds indices into `l.nodes`. None of them may point at the bar once the button
    // blocks.
    for (std::uint32_t n : hit.chain) EXPECT_NE(l.nodes[n].element->element_id.view(), "bar");
}

TEST(HitTest, WithoutBlockingTheAncestorsUnderThePointerAreHitToo) {
    Element tree = window_tree(false);
    Layout l = layout(tree, kWindow, kMeasurer);
    HitResult hit = hit_test(l, {624 - 23, 16});
    // Both the bar and the button are in the chain, and the innermost control area decides.
    EXPECT_EQ(hit.control, WindowControl::Close);  // the innermost area still wins
    bool bar = false;
    for (std::uint32_t n : hit.chain) bar = bar || l.nodes[n].element->element_id == std::string_view("bar");
    EXPECT_TRUE(bar);
}

TEST(HitTest, CursorIdAndFocusableComeFromTheNearestAncestor) {
    Element tree = window_tree(true);
    Layout l = layout(tree, kWindow, kMeasurer);
    // Over the label text inside the desktop-shortcut row.
    const LayoutNode* row = find_node(l, "desktop");
    ASSERT_NE(row, nullptr);
    // 40 px in from the row's left edge is past the 20-px icon and the 12-px gap, so the point
    // lands on the label text. The id, cursor and focus must still come from the row.
    HitResult hit = hit_test(l, {row->rect.x + 40, row->rect.y + 5});
    EXPECT_EQ(hit.id.view(), "desktop");
    EXPECT_EQ(hit.cursor, Cursor::PointingHand);
    // `focusable` is a signed node index, and the cast below needs it to be non-negative.
    ASSERT_GE(hit.focusable, 0);
    EXPECT_EQ(l.nodes[static_cast<std::size_t>(hit.focusable)].element->element_id.view(), "desktop");
    // The bar has no cursor style, so the default cursor applies there.
    EXPECT_EQ(hit_test(l, {5, 5}).cursor, Cursor::Default);
}

TEST(HitTest, OverflowHiddenClipsTheChildrenOutsideIt) {
    // The clip box is 100 × 100 at the origin. "inside" covers 50–150 on both axes, and "free"
    // lies wholly right of the clip at x 120–130.
    Element tree = div().w(200).h(200)
                       .child(div().id("clip").relative().w(100).h(100).overflow_hidden()
                                  .child(div().id("inside").absolute().left(50).top(50).w(100).h(100))
                                  .child(div().id("free").absolute().left(120).top(0).w(10).h(10)));
    Layout l = layout(tree, kWindow, kMeasurer);
    // At (75, 75) the point is inside both the child and the clip.
    EXPECT_EQ(hit_test(l, {75, 75}).id.view(), "inside");
    // The child covers (125, 125), but the clip does not, so nothing is hit.
    EXPECT_EQ(hit_test(l, {125, 125}).id.view(), "");  // the clipped-away part
    EXPECT_EQ(hit_test(l, {125, 5}).id.view(), "");
    // An absolute child outside an ordinary parent is still hit.
    Element open = div().w(200).h(200).child(div().id("p").relative().w(10).h(10)
                                                 .child(div().id("out").absolute().left(50).top(50).size(20)));
    Layout lo = layout(open, kWindow, kMeasurer);
    EXPECT_EQ(hit_test(lo, {65, 65}).id.view(), "out");
}

TEST(Interaction, ClickIsPressAndReleaseOnTheSameId) {
    Element tree = window_tree(true);
    Layout l = layout(tree, kWindow, kMeasurer);
    InteractionState s;

    // `pointer_move` returns true only when the hovered id changes. The same point a second time
    // returns false.
    EXPECT_TRUE(pointer_move(s, l, centre(l, "next")));
    EXPECT_EQ(s.hovered.view(), "next");
    EXPECT_FALSE(pointer_move(s, l, centre(l, "next")));

    EXPECT_TRUE(pointer_down(s, l, centre(l, "next")));
    EXPECT_EQ(s.pressed.view(), "next");
    // Release yields a click only on the id that was pressed, and it clears `pressed` either way.
    auto click = pointer_up(s, l, centre(l, "next"));
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(click->id.view(), "next");
    EXPECT_FALSE(click->keyboard);
    EXPECT_TRUE(s.pressed.empty());

    // Pressed on one element, released on another: no click.
    pointer_down(s, l, centre(l, "next"));
    // The release over another element also moves the hover there.
    EXPECT_FALSE(pointer_up(s, l, centre(l, "consent")).has_value());
    EXPECT_TRUE(s.pressed.empty());
    EXPECT_EQ(s.hovered.view(), "consent");
    // Pressed outside any id: no click anywhere.
    pointer_down(s, l, {300, 400});
    EXPECT_FALSE(pointer_up(s, l, {300, 400}).has_value());
    // The button lost: nothing is pressed.
    pointer_down(s, l, centre(l, "next"));
    // `pointer_cancel` reports true because a press was held. After it, a release makes no click.
    EXPECT_TRUE(pointer_cancel(s));
    EXPECT_FALSE(pointer_up(s, l, centre(l, "next")).has_value());

    // Returns true because a hover existed, and clears it.
    EXPECT_TRUE(pointer_leave(s));
    EXPECT_TRUE(s.hovered.empty());
}

TEST(Interaction, PressFocusesTheFocusableElementAndHidesTheRing) {
    Element tree = window_tree(true);
    Layout l = layout(tree, kWindow, kMeasurer);
    InteractionState s;
    // Tab focus sets `keyboard_input`, which the paint tests use to show the focus ring.
    focus_next(s, l, false);
    EXPECT_TRUE(s.keyboard_input);
    // A pointer press moves focus to the nearest focusable ancestor and clears `keyboard_input`,
    // so the ring hides.
    pointer_down(s, l, centre(l, "consent"));
    EXPECT_EQ(s.focused.view(), "consent");
    EXPECT_FALSE(s.keyboard_input);
    // Pressing where nothing is focusable clears the focus.
    pointer_down(s, l, {300, 400});  // nothing focusable there
    EXPECT_TRUE(s.focused.empty());
}

TEST(Interaction, TabOrderSkipsElementsWithoutATabIndex) {
    Element tree = window_tree(true);
    Layout l = layout(tree, kWindow, kMeasurer);
    InteractionState s;
    std::vector<std::string> forward;
    // Four Tabs wrap from "next" back to "desktop", and the row without a tab index is never
    // visited.
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(focus_next(s, l, false));
        forward.emplace_back(s.focused.view());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"desktop", "consent", "next", "desktop"}));
    std::vector<std::string> backward;
    for (int k = 0; k < 3; ++k) {
        // From "desktop", Shift+Tab wraps to the last element and then walks back.
        focus_next(s, l, true);
        backward.emplace_back(s.focused.view());
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"next", "consent", "desktop"}));
    // Shift+Tab from nothing starts at the end.
    InteractionState fresh;
    focus_next(fresh, l, true);
    EXPECT_EQ(fresh.focused.view(), "next");
    // A focus that left the tree starts again from the beginning.
    fresh.focused = "gone";
    focus_next(fresh, l, false);
    EXPECT_EQ(fresh.focused.view(), "desktop");

    // Positive indices come first, in their order; negative ones are skipped.
    Element mixed = div().child(div().id("a").tab_index(0)).child(div().id("b").tab_index(2))
                        .child(div().id("c").tab_index(-1)).child(div().id("d").tab_index(1))
                        .child(div().tab_index(0));  // no id: cannot hold the focus
    Layout lm = layout(mixed, kWindow, kMeasurer);
    std::vector<std::string> ids;
    for (std::uint32_t n : tab_order(lm)) ids.emplace_back(lm.nodes[n].element->element_id.view());
    EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "a"}));
    // The largest index is still a positive one: before every 0, after smaller ones.
    Element extreme = div().child(div().id("zero").tab_index(0)).child(div().id("max").tab_index(INT_MAX))
                          .child(div().id("one").tab_index(1)).child(div().id("zero2").tab_index(0));
    Layout lx = layout(extreme, kWindow, kMeasurer);
    ids.clear();
    for (std::uint32_t n : tab_order(lx)) ids.emplace_back(lx.nodes[n].element->element_id.view());
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "max", "zero", "zero2"}));

    Element none = div().child(div().id("x"));
    Layout ln = layout(none, kWindow, kMeasurer);
    InteractionState empty;
    // With no focusable element, `focus_next` fails and leaves the focus empty.
    EXPECT_FALSE(focus_next(empty, ln, false));
    EXPECT_TRUE(empty.focused.empty());
}

TEST(Interaction, EnterActivatesTheFocusedElementAndFindsItsListener) {
    int clicks = 0;
    Element tree = window_tree(true);
    // The handler is attached to the element before layout runs; it also checks that a keyboard
    // activation sets `keyboard` on the event.
    find_by_id(tree, "consent")->on_click([&](const ClickEvent& e, WindowContext&) {
        EXPECT_TRUE(e.keyboard);
        ++clicks;
    });
    Layout l = layout(tree, kWindow, kMeasurer);
    InteractionState s;
    // Nothing is focused, so there is nothing to activate.
    EXPECT_FALSE(activate_focused(s, l).has_value());
    focus_next(s, l, false);
    focus_next(s, l, false);
    // Two Tabs reach "consent". Activation gives a keyboard click at the element's centre.
    auto click = activate_focused(s, l);
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(click->id.view(), "consent");
    EXPECT_EQ(click->position, centre(l, "consent"));
    // The listener is looked up by id in the layout. Calling it runs the handler attached above
    // once.
    const ClickListener* listener = find_click_listener(l, click->id.view());
    ASSERT_NE(listener, nullptr);
    WindowContext ctx;
    (*listener)(*click, ctx);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(find_click_listener(l, "next"), nullptr);  // an id without a listener
    EXPECT_EQ(find_click_listener(l, ""), nullptr);
}

// Paint: the conditional styles follow the state by id.
const DrawRect* rect_at(const DrawList& list, Rect r) {
    // Returns the first Rect command with exactly this rectangle, or null.
    for (const DrawCommand& c : list) {
        if (draw_kind(c) == DrawKind::Rect && std::get<DrawRect>(c).rect == r) return &std::get<DrawRect>(c);
    }
    return nullptr;
}

TEST(Paint, ConditionalStylesFollowTheInteractionState) {
    const Color base = rgb(0x3CC8E6), hover = rgb(0x62D6EE), pressed = rgb(0x25AFCD);
    const Color text_base = rgb(0xA6B0C0), text_hover = rgb(0xE9EDF3), ring = rgb(0xE9EDF3);
    const std::vector<BoxShadow> focus_ring{BoxShadow{ring, 0, 0, 0, 2}};
    Element tree = div().w_full().h_full().flex().items_center().justify_center()
                       .child(div().id("b").w(136).h(40).bg(base).text_color(text_base).rounded(8)
                                  .hover(StylePatch{}.bg(hover).color(text_hover))
                                  .pressed(StylePatch{}.bg(pressed))
                                  .focus_visible(StylePatch{}.shadow(focus_ring))
                                  .child(div().child(text("Далее"))));
    Layout l = layout(tree, kWindow, kMeasurer);
    Rect box = find_node(l, "b")->rect;

    struct Case {
        const char* name;
        InteractionState state;
        Color fill;
        Color text;
        bool ring;
    };
    // Reading the fields in the order hovered, pressed, focused, keyboard_input: when pressed, the
    // pressed fill overrides the hover fill, while the hover text colour stays. Focus shows the
    // ring only with keyboard input. State on another id changes nothing on "b".
    const Case cases[] = {
        {"rest", {}, base, text_base, false},
        {"hovered", {"b", "", "", false}, hover, text_hover, false},
        {"pressed", {"b", "b", "b", false}, pressed, text_hover, false},
        {"other id", {"x", "x", "x", true}, base, text_base, false},
        {"mouse focus", {"", "", "b", false}, base, text_base, false},
        {"keyboard focus", {"", "", "b", true}, base, text_base, true},
    };
    for (const Case& c : cases) {
        DrawList list = paint(l, c.state, nullptr);
        const DrawRect* r = rect_at(list, box);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->fill, Fill{c.fill}) << c.name;
        EXPECT_EQ(r->radii, Corners::all(8)) << c.name;
        const DrawTextRun* t = nullptr;
        bool has_ring = false;
        for (const DrawCommand& cmd : list) {
            // The label is the only text in the tree, so the last Text command is its run.
            if (draw_kind(cmd) == DrawKind::Text) t = &std::get<DrawTextRun>(cmd);
            if (draw_kind(cmd) == DrawKind::Shadow) {
                has_ring = true;
                EXPECT_EQ(std::get<DrawShadow>(cmd).shadow, focus_ring[0]) << c.name;
                EXPECT_EQ(std::get<DrawShadow>(cmd).rect, box) << c.name;
            }
        }
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->color, c.text) << c.name;  // inherited through the label box
        EXPECT_EQ(has_ring, c.ring) << c.name;
    }
}

// A part of a focusable element can show its focus: the patch applies to
// every descendant of the element with the keyboard focus, and to no other.
TEST(Paint, AncestorFocusStyleFollowsTheKeyboardFocusOfAnAncestor) {
    const std::vector<BoxShadow> ring{BoxShadow{rgb(0xE9EDF3), 0, 0, 0, 2}};
    // A lambda, so each call builds a fresh part that can be moved into the tree.
    auto part = [&] { return div().w(20).h(20).ancestor_focus_visible(StylePatch{}.shadow(ring)); };
    Element tree = div().flex().flex_col()
                       .child(div().id("row").tab_index(0).flex().child(div().child(part())))
                       .child(div().id("other").tab_index(0).h(20))
                       .child(part());  // outside both rows
    Layout l = layout(tree, kWindow, kMeasurer);
    // Nodes are stored in tree order, so two past "row" is its child div's child: the part inside
    // the row.
    const Rect inside = l.nodes[static_cast<std::size_t>(find_node(l, "row") - l.nodes.data()) + 2].rect;

    struct Case {
        const char* name;
        InteractionState state;
        bool ring;
    };
    // Only keyboard focus on the row itself shows the ring. Mouse focus, or keyboard focus on a
    // sibling, shows none.
    const Case cases[] = {
        {"rest", {}, false},
        {"keyboard focus on the row", {"", "", "row", true}, true},
        {"mouse focus on the row", {"row", "row", "row", false}, false},
        {"keyboard focus elsewhere", {"", "", "other", true}, false},
    };
    for (const Case& c : cases) {
        std::vector<Rect> ringed;
        for (const DrawCommand& cmd : paint(l, c.state, nullptr)) {
            if (draw_kind(cmd) == DrawKind::Shadow) ringed.push_back(std::get<DrawShadow>(cmd).rect);
        }
        // Exactly one ring, around the part inside the row; the part outside every row never gets
        // one.
        EXPECT_EQ(ringed, c.ring ? std::vector<Rect>{inside} : std::vector<Rect>{}) << c.name;
    }
}

TEST(Paint, OrderShadowBoxClipChildrenPop) {
    // The track is 80 × 4 with a shadow and a clip, and the fill is half its width. Next comes a
    // bordered box without a fill, then a 5-px box with nothing to paint.
    Element tree = div().w(100).h(100)
                       .child(div().id("track").relative().w(80).h(4).rounded(2).overflow_hidden()
                                  .bg(rgb(0x384255)).shadow({BoxShadow{rgb(0x000000), 0, 1, 2, 0}})
                                  .child(div().absolute().left(0).top(0).h(4).w(fraction(0.5f)).bg(rgb(0x3CC8E6))))
                       .child(div().border(1).border_color(rgb(0x46516A)).w(20).h(20))
                       .child(div().w(5).h(5));  // nothing to draw
    Layout l = layout(tree, kWindow, kMeasurer);
    DrawList list = paint(l, InteractionState{}, nullptr);
    std::vector<DrawKind> kinds;
    for (const DrawCommand& c : list) kinds.push_back(draw_kind(c));
    // The shadow comes before its box. The clip wraps only the children and is popped before the
    // next sibling. The empty box adds no command.
    EXPECT_EQ(kinds, (std::vector<DrawKind>{DrawKind::Shadow, DrawKind::Rect, DrawKind::PushClip, DrawKind::Rect,
                                            DrawKind::PopClip, DrawKind::Rect}));
    EXPECT_EQ(std::get<DrawPushClip>(list[2]).rect, (Rect{0, 0, 80, 4}));
    // Half of the 80-px track is 40.
    EXPECT_EQ(std::get<DrawRect>(list[3]).rect, (Rect{0, 0, 40, 4}));
    const DrawRect& bordered = std::get<DrawRect>(list[5]);
    EXPECT_EQ(bordered.border, Edges::all(1));
    EXPECT_EQ(bordered.border_color, rgb(0x46516A));
    // With no background set, the bordered rectangle carries the default empty `Fill`.
    EXPECT_EQ(bordered.fill, Fill{});
    // The same tree and state paint the same list: a window may skip the frame.
    EXPECT_EQ(paint(l, InteractionState{}, nullptr), list);
}

}  // namespace
}  // namespace velmora::ui
