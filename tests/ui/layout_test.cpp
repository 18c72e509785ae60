// Layout of the shapes the screens and the kit build, with the fixed-width
// measurer (a code point is half the font size wide).
#include <gtest/gtest.h>

#include <limits>

#include "ui/layout.h"

namespace velmora::ui {
namespace {

// A code point is half the font size wide, so 14-px text takes 7 px per letter and 12-px text
// takes 6 px.
const TextMeasurer kMeasurer = fixed_width_measurer();

// Returns the rectangle of the node with this id. If the id is missing, it records a failure and
// returns a rectangle of -1s, which no expectation matches.
Rect rect_of(const Layout& l, std::string_view id) {
    const LayoutNode* n = find_node(l, id);
    EXPECT_NE(n, nullptr) << id;
    return n ? n->rect : Rect{-1, -1, -1, -1};
}

// A text child's rectangle: the first Text node under the element with this id.
Rect text_of(const Layout& l, std::string_view id) {
    const LayoutNode* n = find_node(l, id);
    if (!n) return Rect{-1, -1, -1, -1};
    // The node's index in the array. Its `end` is one past its subtree in tree order, so the scan
    // below stays within its descendants.
    auto i = static_cast<std::uint32_t>(n - l.nodes.data());
    for (std::uint32_t k = i; k < n->end; ++k) {
        if (l.nodes[k].element->kind == ElementKind::Text) return l.nodes[k].rect;
    }
    return Rect{-1, -1, -1, -1};
}

// Labels are nowrap, so they stay on one line whatever their width.
Element label(SharedString s, float size = 14, float line = 20) {
    return div().text_size(size).line_height(line).whitespace_nowrap().child(text(std::move(s)));
}

// The kit's medium button: flex none, centred, gap 8, height 40, padding 16.
Element button(SharedString id, SharedString caption, std::optional<float> width = std::nullopt) {
    // With no width given, the button fits its caption plus 16 px on each side.
    Element b = div().id(std::move(id)).flex().flex_row().flex_none().items_center().justify_center().gap(8).h(40)
                    .padding_x(16).rounded(8).text_size(14).line_height(20).font_weight(500).whitespace_nowrap()
                    .tab_index(0).cursor_pointer().child(text(std::move(caption)));
    if (width) b.w(*width);
    return b;
}

// `min_w(0)` lets the spacer shrink to nothing. `flex_1` makes it take all the row's free width.
Element spacer() { return div().id("spacer").flex_1().min_w(0); }

// The footer row of the screens: 552 wide inside the body's side padding.
Element footer(std::vector<Element> items) {
    // "Velmora  0.1.5" has 14 code points at 6 px each, so the version label is 84 wide.
    Element f = div().id("footer").flex().flex_row().items_center().gap(12).h(76).flex_none()
                    .child(label("Velmora  0.1.5", 12, 16).id("version")).child(spacer());
    for (Element& e : items) f.child(std::move(e));
    return f;
}

TEST(Layout, ButtonWithFixedWidthIs136By40WithSidePadding16) {
    Element root = div().w(624).h(428).padding_x(36).child(footer({}));
    // The footer is the root's only child; the button is appended after the spacer.
    root.children[0].child(button("next", "Далее", 136));
    Layout l = layout(root, {624, 428}, kMeasurer);
    Rect b = rect_of(l, "next");
    EXPECT_EQ(b.width, 136);
    EXPECT_EQ(b.height, 40);
    // Five letters of 7 px centred in the 104 px between the paddings.
    Rect t = text_of(l, "next");
    EXPECT_EQ(t.width, 35);
    EXPECT_EQ(t.height, 20);
    EXPECT_FLOAT_EQ(t.x - b.x, 16 + (104 - 35) / 2.0f);
    EXPECT_FLOAT_EQ(t.y - b.y, 10);
}

TEST(Layout, ButtonWithoutWidthFitsItsLabelAndPadding) {
    Element root = div().w(624).h(428).child(div().flex().flex_row().child(button("back", "Назад")));
    Layout l = layout(root, {624, 428}, kMeasurer);
    // The 35-px caption plus 16 px of padding on each side gives 67.
    EXPECT_EQ(rect_of(l, "back").width, 35 + 32);
    EXPECT_EQ(rect_of(l, "back").height, 40);
}

TEST(Layout, SpacerPushesTheLastChildToTheRightEdge) {
    struct Case {
        const char* name;
        std::vector<const char*> buttons;
    };
    // "Кнопка" has 6 letters, but each button's width is fixed at 136.
    for (const Case& c : {Case{"one", {"next"}}, Case{"two", {"cancel", "remove"}}}) {
        std::vector<Element> items;
        for (const char* id : c.buttons) items.push_back(button(id, "Кнопка", 136));
        Element root = div().w(624).h(428).padding_x(36).child(footer(std::move(items)));
        Layout l = layout(root, {624, 428}, kMeasurer);
        Rect last = rect_of(l, c.buttons.back());
        EXPECT_FLOAT_EQ(last.right(), 624 - 36) << c.name;
        // A 40-px button centred in the 76-px footer starts at (76 − 40) / 2 = 18.
        EXPECT_FLOAT_EQ(last.y, 18) << c.name;  // centred in 76
        if (c.buttons.size() == 2) {
            EXPECT_FLOAT_EQ(rect_of(l, c.buttons[0]).right(), last.x - 12) << c.name;
        }
        EXPECT_EQ(rect_of(l, "version").x, 36) << c.name;
        // The spacer has the rest: 552 - label 84 - buttons - gaps.
        float buttons = 136.0f * c.buttons.size() + 12.0f * c.buttons.size();
        EXPECT_FLOAT_EQ(rect_of(l, "spacer").width, 552 - 84 - 12 - buttons) << c.name;
    }
}

// The title bar: the caption group is absolutely positioned, so the mark and
// the name stay centred on the whole bar whatever the number of buttons.
Element title_bar(bool maximize) {
    // The group is absolute and pinned right, so it takes no room from the centred title.
    Element group = div().id("group").absolute().top(0).right(0).h_full().flex().flex_row().text_size(10);
    for (const char* id : {"minimize", "maximize", "close"}) {
        // Without maximize the group holds two 46-px buttons (92). With it, the group holds three
        // (138).
        if (!maximize && std::string_view(id) == "maximize") continue;
        group.child(div().id(id).block_pointer().flex().items_center().justify_center().w(46).h_full()
                        .child(text("X")));
    }
    return div().id("bar").relative().flex_none().w_full().h(32).flex().flex_row().items_center().justify_center()
        .gap(6)
        .child(svg("icons/activity.svg").id("mark").size(14).flex_none())
        .child(label("Velmora", 12, 16).id("name"))
        .child(std::move(group));
}

TEST(Layout, AbsoluteCaptionGroupTakesNoRoomAndTheTitleStaysCentred) {
    for (bool maximize : {false, true}) {
        Element root = div().w_full().h_full().flex().flex_col().child(title_bar(maximize));
        Layout l = layout(root, {624, 428}, kMeasurer);
        float group_width = maximize ? 138 : 92;
        Rect group = rect_of(l, "group");
        EXPECT_EQ(group.width, group_width);
        EXPECT_EQ(group.height, 32);
        EXPECT_EQ(group.x, 624 - group_width);
        EXPECT_EQ(group.y, 0);
        Rect close = rect_of(l, "close");
        EXPECT_EQ(close.width, 46);
        EXPECT_EQ(close.height, 32);
        EXPECT_EQ(close.right(), 624);
        EXPECT_EQ(rect_of(l, "minimize").x, 624 - group_width);
        // Mark 14 + gap 6 + name 42: centred on 624.
        Rect mark = rect_of(l, "mark");
        Rect name = rect_of(l, "name");
        EXPECT_FLOAT_EQ(mark.x, (624 - 62) / 2.0f);
        EXPECT_FLOAT_EQ(name.right(), (624 + 62) / 2.0f);
        EXPECT_FLOAT_EQ(mark.y, 9);
        EXPECT_FLOAT_EQ(mark.width, 14);
        EXPECT_FLOAT_EQ(name.y, 8);
    }
}

TEST(Layout, PercentageWidthsResolveAgainstTheParentsContentBox) {
    struct Case {
        Length width;
        float parent_padding;
        float want;
    };
    // Each fraction applies to the parent's content width: 400 × 0.25 = 100, and (400 − 2 × 20) ×
    // 0.5 = 180. A px width ignores the padding.
    const Case cases[] = {
        {fraction(0.25f), 0, 100},
        {fraction(0.5f), 20, 180},
        {full(), 0, 400},
        {fraction(0), 0, 0},
        {px(123), 20, 123},
    };
    for (const Case& c : cases) {
        Element root = div().w(400).h(100).padding_x(c.parent_padding).child(div().id("x").w(c.width).h(10));
        Layout l = layout(root, {624, 428}, kMeasurer);
        EXPECT_FLOAT_EQ(rect_of(l, "x").width, c.want) << c.parent_padding;
        EXPECT_FLOAT_EQ(rect_of(l, "x").x, c.parent_padding);
    }
    // A percentage of an auto-height parent acts as auto.
    Element root = div().w(400).child(div().id("x").h(fraction(0.5f)).child(div().h(7)));
    Layout l = layout(root, {624, 428}, kMeasurer);
    EXPECT_EQ(rect_of(l, "x").height, 7);
}

// The progress bar: a 4-px track with an absolutely positioned fill whose
// width is a fraction of the track.
TEST(Layout, ProgressFillIsItsFractionOfTheTrack) {
    // The track is 624 − 72 = 552 wide, so the fill is 552 × progress. The fill's clip is the
    // track's rectangle because the track hides overflow.
    for (float progress : {0.0f, 0.5f, 1.0f}) {
        Element root = div().w(624).h(428).padding_x(36).flex().flex_col().child(
            div().id("track").relative().h(4).rounded(2).overflow_hidden().w_full().child(
                div().id("fill").absolute().left(0).top(0).h(4).rounded(2).w(fraction(progress))));
        Layout l = layout(root, {624, 428}, kMeasurer);
        Rect track = rect_of(l, "track");
        Rect fill = rect_of(l, "fill");
        EXPECT_EQ(track.width, 552);
        EXPECT_EQ(track.height, 4);
        EXPECT_EQ(fill.x, track.x);
        EXPECT_EQ(fill.y, track.y);
        EXPECT_FLOAT_EQ(fill.width, 552 * progress);
        EXPECT_EQ(fill.height, 4);
        EXPECT_EQ(l.nodes[static_cast<std::size_t>(find_node(l, "fill") - l.nodes.data())].clip, track);
    }
}

TEST(Layout, ColumnContentCentredOnTheMainAxis) {
    Element root = div().w(400).h(300).flex().flex_col().justify_center().items_center().gap(10)
                       .child(div().id("a").size(40))
                       .child(div().id("b").w(60).h(60));
    Layout l = layout(root, {400, 300}, kMeasurer);
    // The content is 40 + 10 + 60 = 110 tall, so it starts at (300 − 110) / 2 = 95. Each box is
    // centred across: (400 − 40) / 2 = 180 and (400 − 60) / 2 = 170.
    EXPECT_FLOAT_EQ(rect_of(l, "a").y, (300 - 110) / 2.0f);
    EXPECT_FLOAT_EQ(rect_of(l, "b").y, (300 - 110) / 2.0f + 50);
    EXPECT_FLOAT_EQ(rect_of(l, "a").x, 180);
    EXPECT_FLOAT_EQ(rect_of(l, "b").x, 170);
}

TEST(Layout, FlexOneBodiesShareTheHeightLeftOver) {
    // The window: title bar 32, then a body (flex 1) with content (flex 1),
    // a 1-px divider and a 76-px footer.
    Element root = div().w_full().h_full().flex().flex_col()
                       .child(div().id("bar").flex_none().h(32).w_full())
                       .child(div().id("body").flex().flex_col().flex_1().padding_x(36)
                                  .child(div().id("content").flex().flex_col().flex_1()
                                             .child(div().id("a").flex_1())
                                             .child(div().id("b").flex_1()))
                                  .child(div().id("divider").w_full().h(1).flex_none())
                                  .child(div().id("footer").h(76).flex_none()));
    // The body gets 428 − 32 = 396 and the content 396 − 1 − 76 = 319, which "a" and "b" share at
    // 159.5 each.
    Layout l = layout(root, {624, 428}, kMeasurer);
    EXPECT_EQ(rect_of(l, "body"), (Rect{0, 32, 624, 396}));
    EXPECT_EQ(rect_of(l, "content"), (Rect{36, 32, 552, 319}));
    EXPECT_EQ(rect_of(l, "divider"), (Rect{36, 351, 552, 1}));
    EXPECT_EQ(rect_of(l, "footer"), (Rect{36, 352, 552, 76}));
    EXPECT_FLOAT_EQ(rect_of(l, "a").height, 159.5f);
    EXPECT_FLOAT_EQ(rect_of(l, "b").y, 32 + 159.5f);
}

TEST(Layout, GrowAndShrinkFollowTheirFactors) {
    // Grow: 300 free shared 1:2 on top of the bases.
    Element grow = div().w(400).flex().flex_row()
                       .child(div().id("a").w(50).flex_grow(1))
                       .child(div().id("b").w(50).flex_grow(2));
    Layout l = layout(grow, {624, 428}, kMeasurer);
    EXPECT_FLOAT_EQ(rect_of(l, "a").width, 150);
    EXPECT_FLOAT_EQ(rect_of(l, "b").width, 250);
    // Shrink: 100 too much, taken in proportion to shrink × base; the
    // flex-none child keeps its size.
    Element shrink = div().w(400).flex().flex_row()
                         .child(div().id("a").w(100).min_w(0))
                         .child(div().id("b").w(300).min_w(0))
                         .child(div().id("c").w(100).flex_none());
    l = layout(shrink, {624, 428}, kMeasurer);
    EXPECT_FLOAT_EQ(rect_of(l, "a").width, 75);
    EXPECT_FLOAT_EQ(rect_of(l, "b").width, 225);
    EXPECT_FLOAT_EQ(rect_of(l, "c").width, 100);
}

TEST(Layout, ItemsDoNotShrinkBelowTheirContentUnlessMinWidthZero) {
    // 200 wide row: a label of 20 letters (140 px) and a 100-px box.
    auto row = [](bool min_zero) {
        // 20 letters × 7 = 140. Without `min_w(0)` the label keeps its content width, so the box
        // alone shrinks to 60.
        Element l = label("abcdefghijklmnopqrst").id("label");
        if (min_zero) l.min_w(0);
        return div().w(200).flex().flex_row().child(std::move(l)).child(div().id("box").w(100));
    };
    Element crowded = row(false);
    Layout l = layout(crowded, {624, 428}, kMeasurer);
    EXPECT_FLOAT_EQ(rect_of(l, "label").width, 140);
    EXPECT_FLOAT_EQ(rect_of(l, "box").width, 60);
    Element yielding = row(true);
    l = layout(yielding, {624, 428}, kMeasurer);
    // With both able to shrink, the 40-px overflow is split by base width 140:100. The label keeps
    // 140 − 40 × 140 / 240, which equals 200 × 140 / 240.
    EXPECT_FLOAT_EQ(rect_of(l, "label").width, 200 * 140 / 240.0f);
}

TEST(Layout, StretchIsTheDefaultCrossAlignment) {
    // In a 100-px row the item with no height stretches to the full height. A set height or an
    // svg's size keeps its own.
    Element root = div().w(300).h(100).flex().flex_row()
                       .child(div().id("stretched").w(10))
                       .child(div().id("fixed").w(10).h(30))
                       .child(svg("icons/x.svg").id("icon").size(14));
    Layout l = layout(root, {624, 428}, kMeasurer);
    EXPECT_EQ(rect_of(l, "stretched").height, 100);
    EXPECT_EQ(rect_of(l, "fixed").height, 30);
    EXPECT_EQ(rect_of(l, "icon").height, 14);
    // In an auto-height row the line is as high as its tallest item.
    Element row = div().w(300).flex().flex_row()
                      .child(div().id("stretched").w(10))
                      .child(div().id("fixed").w(10).h(30));
    // The row has no height, so its line is the tallest item's 30 px, and the stretched item takes
    // that.
    l = layout(row, {624, 428}, kMeasurer);
    EXPECT_EQ(rect_of(l, "stretched").height, 30);
}

TEST(Layout, ParagraphWrapsAtItsWidthAndLabelDoesNot) {
    // 56 code points × 7 px = 392 px on one line.
    const char* words = "один два три четыре пять шесть семь восемь девять десять";  // 56 code points
    Element root = div().w(600).flex().flex_col().items_center().gap(12)
                       .child(div().id("paragraph").w(200).text_size(14).line_height(20).text_center()
                                  .child(text(words)))
                       .child(div().id("label").text_size(14).line_height(20).whitespace_nowrap()
                                  .child(text(words)));
    Layout l = layout(root, {624, 428}, kMeasurer);
    Rect p = rect_of(l, "paragraph");
    EXPECT_EQ(p.width, 200);
    // The 200-wide paragraph is centred in the 600 column, so it starts at (600 − 200) / 2 = 200.
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(text_of(l, "paragraph").width, 200);
    EXPECT_GT(p.height, 20);
    // The height must match the measurer's own wrapping at this width, with the default weight
    // 400.
    EXPECT_EQ(p.height, kMeasurer.measure_wrapped(nullptr, words, FontSpec{{}, 14, 400, 20}, 200).height);
    // 392 px of text in a 600 column: one line, centred.
    Rect label = rect_of(l, "label");
    EXPECT_EQ(label.height, 20);
    EXPECT_EQ(label.width, 392);
    // The 392-px label is centred: (600 − 392) / 2 = 104.
    EXPECT_EQ(label.x, 104);
    EXPECT_EQ(label.y, p.bottom() + 12);
}

TEST(Layout, MarginsAndInheritedTextProperties) {
    Element root = div().w(300).flex().flex_col().items_center().text_size(20).line_height(28)
                       .text_color(rgb(0x112233))
                       .child(div().id("box").size(72).margin_bottom(8))
                       .child(div().id("label").font_weight(600).child(text("abc")));
    Layout l = layout(root, {624, 428}, kMeasurer);
    // The 72-px box plus its 8-px bottom margin puts the label at y 80.
    EXPECT_EQ(rect_of(l, "label").y, 80);
    // Nodes are stored in tree order, so the last one is the text under "label".
    const LayoutNode* t = &l.nodes.back();
    EXPECT_EQ(t->element->kind, ElementKind::Text);
    EXPECT_EQ(t->text.font.size, 20);
    EXPECT_EQ(t->text.font.line_height, 28);
    EXPECT_EQ(t->text.font.weight, 600);
    EXPECT_EQ(t->text.color, rgb(0x112233));
    // The text inherits size 20 and line height 28 from the root and weight 600 from "label".
    // "abc" is 3 × 10 = 30 wide, centred at (300 − 30) / 2 = 135.
    EXPECT_EQ(t->rect, (Rect{135, 80, 30, 28}));
}


TEST(Layout, JustifyAndAlignPlaceItemsAlongBothAxes) {
    // A 300 × 100 row holding 50 × 20 and 70 × 40.
    struct Case {
        const char* name;
        JustifyContent justify;
        AlignItems align;
        Rect a;
        Rect b;
    };
    // The items and the gap take 130. Centre starts at (300 − 130) / 2 = 85 and end at 170, with b
    // 60 further right. Space-between puts b at 300 − 70 = 230. Cross offsets are (100 − h) / 2,
    // or 100 − h at the end.
    const Case cases[] = {
        {"start", JustifyContent::Start, AlignItems::Start, {0, 0, 50, 20}, {60, 0, 70, 40}},
        {"centre", JustifyContent::Center, AlignItems::Center, {85, 40, 50, 20}, {145, 30, 70, 40}},
        {"end", JustifyContent::End, AlignItems::End, {170, 80, 50, 20}, {230, 60, 70, 40}},
        {"between", JustifyContent::SpaceBetween, AlignItems::Start, {0, 0, 50, 20}, {230, 0, 70, 40}},
    };
    for (const Case& c : cases) {
        Element root = div().w(300).h(100).flex().flex_row().gap(10)
                           .child(div().id("a").w(50).h(20)).child(div().id("b").w(70).h(40));
        root.style.justify = c.justify;
        root.style.align_items = c.align;
        Layout l = layout(root, {624, 428}, kMeasurer);
        EXPECT_EQ(rect_of(l, "a"), c.a) << c.name;
        EXPECT_EQ(rect_of(l, "b"), c.b) << c.name;
    }
}

TEST(Layout, AbsoluteInsetsPlaceAgainstTheParentsPaddingBox) {
    struct Case {
        const char* name;
        Element child;
        Rect want;
    };
    // The padding box starts at (10, 10) and is 200 × 100. Insets count from it: right 7 and width
    // 10 give 10 + 200 − 7 − 10 = 193. With no insets the child sits at the content origin (20,
    // 14). "abcd" is 4 × 5 = 20 wide.
    Case cases[] = {
        {"top left", div().absolute().top(5).left(7).size(10), {17, 15, 10, 10}},
        {"bottom right", div().absolute().bottom(5).right(7).size(10), {193, 95, 10, 10}},
        {"left and right stretch", div().absolute().left(10).right(20).top(0).h(4), {20, 10, 170, 4}},
        {"percent size", div().absolute().top(0).right(0).w(fraction(0.5f)).h_full(), {110, 10, 100, 100}},
        {"no insets", div().absolute().size(10), {20, 14, 10, 10}},
        {"content size", div().absolute().top(0).left(0).text_size(10).line_height(12).child(text("abcd")),
         {10, 10, 20, 12}},
    };
    for (Case& c : cases) {
        // 220 × 120 with a 10 border, padding 10 left and 4 top.
        Element root = div().w(220).h(120).border(10).padding_left(10).padding_top(4).relative()
                           .child(div().id("flow").h(30))
                           .child(std::move(c.child.id("x")));
        Layout l = layout(root, {624, 428}, kMeasurer);
        EXPECT_EQ(rect_of(l, "x"), c.want) << c.name;
        EXPECT_EQ(rect_of(l, "flow").y, 14) << c.name;  // the absolute child takes no room
    }
}

TEST(Layout, BordersAndPaddingAreInsideTheGivenSize) {
    // A checkbox: 20 × 20 with a 1-px border stays 20 × 20; its 14-px mark is centred.
    Element root = div().flex().flex_row()
                       .child(div().id("box").flex().flex_none().items_center().justify_center().size(20).rounded(6)
                                  .border(1).child(svg("icons/check.svg").id("mark").size(14).flex_none()));
    Layout l = layout(root, {624, 428}, kMeasurer);
    EXPECT_EQ(rect_of(l, "box"), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(rect_of(l, "mark"), (Rect{3, 3, 14, 14}));
}

TEST(Layout, StatusRowKeepsThePercentageAtTheRightEdge) {
    // The second status is empty. The row still has the 16-px percent label, so the later rows
    // keep their places.
    for (const char* status : {"Загружаем Velmora   ·   37,2 из 55,6 МБ", ""}) {
        Element root = div().w(624).padding_x(36).flex().flex_col()
                           .child(div().flex().flex_col().w_full().gap(10).margin_top(16)
                                      .child(div().id("row").flex().flex_row().w_full().items_center()
                                                 .child(label(SharedString(std::string(status)), 12, 16).id("status"))
                                                 .child(spacer())
                                                 .child(label("56%", 12, 16).id("percent")))
                                      .child(div().id("track").h(4).w_full()));
        Layout l = layout(root, {624, 428}, kMeasurer);
        // "56%" is 3 × 6 = 18 wide and ends at 624 − 36 = 588. The track starts after the margin
        // 16, the row 16 and the gap 10.
        EXPECT_EQ(rect_of(l, "percent").right(), 588) << status;
        EXPECT_EQ(rect_of(l, "percent").width, 18) << status;
        EXPECT_EQ(rect_of(l, "status").x, 36) << status;
        EXPECT_EQ(rect_of(l, "row").y, 16) << status;
        EXPECT_EQ(rect_of(l, "track").y, 16 + 16 + 10) << status;
    }
}

TEST(Layout, NonsenseValuesNeverCrashOrGoNegative) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each bad value is fed to gaps, sizes, fractions, flex factors, paddings, margins and insets
    // at once.
    for (float v : {nan, inf, -inf, -50.0f, 1e30f}) {
        Element root = div().w(300).h(200).flex().flex_col().gap(v)
                           .child(div().id("a").w(v).h(fraction(v)).flex_grow(v).flex_shrink(v).padding(v))
                           .child(div().id("b").flex_1().min_w(v).margin(v).child(text("abc")))
                           .child(div().absolute().left(v).top(fraction(v)).size(v))
                           .child(svg("icons/x.svg").size(v));
        Layout l = layout(root, {624, 428}, kMeasurer);
        for (const LayoutNode& n : l.nodes) {
            EXPECT_FALSE(n.rect.width < 0) << v;
            EXPECT_FALSE(n.rect.height < 0) << v;
        }
    }
    // An empty div in a zero-size window still gives exactly one node.
    Element empty = div();
    Layout l = layout(empty, {0, 0}, kMeasurer);
    EXPECT_EQ(l.nodes.size(), 1u);
}


TEST(Layout, RunsLaidOutOnOneLineAreDrawnOnOneLine) {
    Element root = div().w(200).flex().flex_col()
                       .child(div().id("long").child(text("один два три четыре пять шесть семь восемь")))
                       .child(div().id("short").child(text("один два")));
    Layout l = layout(root, {624, 428}, kMeasurer);
    // Returns the node right after the element with this id, which is its text run.
    auto text_node = [&](std::string_view id) {
        const LayoutNode* n = find_node(l, id);
        return l.nodes[static_cast<std::size_t>(n - l.nodes.data()) + 1];
    };
    // The long run needs several lines, so it keeps normal wrapping and is taller than one line.
    EXPECT_EQ(text_node("long").text.white_space, WhiteSpace::Normal);
    EXPECT_GT(text_node("long").rect.height, 20);
    // The short run fits on one line, so it is marked NoWrap, and the test expects its rectangle
    // to span the full 200-px width.
    EXPECT_EQ(text_node("short").text.white_space, WhiteSpace::NoWrap);
    EXPECT_EQ(text_node("short").rect.width, 200);
}

}  // namespace
}  // namespace velmora::ui
