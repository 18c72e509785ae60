/*
 * Checks the kit's components through their styles and through layout with the fake measurer:
 * buttons for every variant, state and size, with or without a leading icon and with option bytes
 * past their enumerations; the checkbox; the clamped progress bar; and the divider and spacer that
 * stretch to fill their parent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "kit/components.h"
#include "kit_test_support.h"
#include "ui/layout.h"

namespace velmora::kit {
namespace {

// Reduces a fill to its solid colour, or nullopt when there is none; a gradient fails the current
// test and also yields nullopt, so it can never pass as a missing background.
std::optional<ui::Color> solid(const ui::Fill& fill) {
    if (const auto* c = std::get_if<ui::Color>(&fill)) return *c;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(fill)) << "a gradient where a solid colour was expected";
    return std::nullopt;
}

// The ring every focusable button should carry: the forced Focused state puts it in the base
// style, and every enabled button puts it in focus_visible.
const std::vector<ui::BoxShadow> kRing = {ui::BoxShadow{TEXT_PRIMARY, 0, 0, 0, 2}};

TEST(FocusRing, OneHardBandTwoWide) {
    EXPECT_EQ(focus_ring(), kRing);
    EXPECT_EQ(focus_ring()[0].color.a, 255);
}

// One expected row: background is nullopt where the button has no fill, which only Ghost buttons
// show, in their normal, focused and disabled states.
struct ButtonCase {
    ButtonVariant variant;
    ButtonState state;
    std::optional<ui::Color> background;
    ui::Color text;
};

// Each case forces one state and checks the base style against the table, then the conditional
// styles against the variant's own colours.
TEST(Button, ColoursForEveryVariantAndState) {
    using V = ButtonVariant;
    using S = ButtonState;
    const std::optional<ui::Color> none;
    // Disabled gives the same SURFACE_PRESSED and TEXT_DISABLED pair for every variant except
    // Ghost, which stays unfilled; Focused keeps the Normal colours and only adds the ring.
    const ButtonCase cases[] = {
        {V::Primary, S::Normal, ACCENT, ON_ACCENT},
        {V::Primary, S::Hovered, ACCENT_HOVER, ON_ACCENT},
        {V::Primary, S::Pressed, ACCENT_PRESSED, ON_ACCENT},
        {V::Primary, S::Focused, ACCENT, ON_ACCENT},
        {V::Primary, S::Disabled, SURFACE_PRESSED, TEXT_DISABLED},
        {V::Secondary, S::Normal, SURFACE, TEXT_PRIMARY},
        {V::Secondary, S::Hovered, SURFACE_HOVER, TEXT_PRIMARY},
        {V::Secondary, S::Pressed, SURFACE_PRESSED, TEXT_PRIMARY},
        {V::Secondary, S::Focused, SURFACE, TEXT_PRIMARY},
        {V::Secondary, S::Disabled, SURFACE_PRESSED, TEXT_DISABLED},
        {V::Ghost, S::Normal, none, TEXT_SECONDARY},
        {V::Ghost, S::Hovered, SURFACE_PRESSED, TEXT_PRIMARY},
        {V::Ghost, S::Pressed, SURFACE, TEXT_SECONDARY},
        {V::Ghost, S::Focused, none, TEXT_SECONDARY},
        {V::Ghost, S::Disabled, none, TEXT_DISABLED},
        {V::Danger, S::Normal, DANGER_BG, DANGER_TEXT},
        {V::Danger, S::Hovered, DANGER_HOVER, DANGER_TEXT},
        {V::Danger, S::Pressed, DANGER_PRESSED, DANGER_TEXT},
        {V::Danger, S::Focused, DANGER_BG, DANGER_TEXT},
        {V::Danger, S::Disabled, SURFACE_PRESSED, TEXT_DISABLED},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << int(c.variant) << " state " << int(c.state));
        ButtonOptions o;
        o.variant = c.variant;
        o.state = c.state;
        const ui::Element b = button("next", "Далее", o);
        // The forced state picks the base colours, while button_colors gives the variant's hover
        // and pressed fills for the conditional styles checked below.
        const ButtonColors colors = button_colors(c.variant);

        EXPECT_EQ(b.element_id.view(), "next");
        EXPECT_EQ(solid(b.style.background), c.background);
        EXPECT_EQ(b.style.text.color, c.text);
        // Only a forced Focused state draws the ring in the base style; keyboard focus gets it
        // through focus_visible instead.
        EXPECT_EQ(b.style.box_shadows, c.state == S::Focused ? kRing : std::vector<ui::BoxShadow>{});
        EXPECT_TRUE(b.style.radii == ui::Corners::all(8));
        EXPECT_EQ(b.style.text.white_space, ui::WhiteSpace::NoWrap);
        EXPECT_FALSE(b.click) << "the caller attaches the listener";

        // A disabled button is out of the tab order, shows the default cursor and has no hover,
        // pressed or focus styles, so nothing can restyle it.
        if (c.state == S::Disabled) {
            EXPECT_FALSE(b.style.tab_index.has_value());
            EXPECT_EQ(b.style.cursor, ui::Cursor::Default);
            EXPECT_FALSE(b.style.hover.has_value());
            EXPECT_FALSE(b.style.pressed.has_value());
            EXPECT_FALSE(b.style.focus_visible.has_value());
            continue;
        }
        EXPECT_EQ(b.style.tab_index, 0);
        EXPECT_EQ(b.style.cursor, ui::Cursor::PointingHand);
        // The conditional styles are the variant's, whatever the forced state.
        ASSERT_TRUE(b.style.hover.has_value());
        EXPECT_EQ(solid(*b.style.hover->background), colors.hover);
        // Only Ghost changes its text colour on hover, to TEXT_PRIMARY; other variants keep their
        // base text colour.
        if (c.variant == V::Ghost) {
            EXPECT_EQ(b.style.hover->text_color, TEXT_PRIMARY);
        } else {
            EXPECT_FALSE(b.style.hover->text_color.has_value());
        }
        ASSERT_TRUE(b.style.pressed.has_value());
        EXPECT_EQ(solid(*b.style.pressed->background), colors.pressed);
        EXPECT_FALSE(b.style.pressed->text_color.has_value());
        ASSERT_TRUE(b.style.focus_visible.has_value());
        EXPECT_EQ(b.style.focus_visible->box_shadows, kRing);
        EXPECT_FALSE(b.style.focus_visible->background.has_value());
    }
}

TEST(Button, Sizes) {
    struct Row {
        ButtonSize size;
        float height, padding, font, line, weight;
    };
    const Row rows[] = {
        {ButtonSize::Small, 32, 12, 14, 20, 500},
        {ButtonSize::Medium, 40, 16, 14, 20, 500},
        {ButtonSize::Large, 48, 24, 16, 24, 600},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.size));
        ButtonOptions o;
        o.size = r.size;
        const ui::Element b = button("b", "Кнопка", o);
        EXPECT_EQ(b.style.height, ui::Length(r.height));
        // Padding sits only on the two sides; the width check below confirms it by adding
        // r.padding twice to the label.
        EXPECT_EQ(b.style.padding, (ui::Edges{0, r.padding, 0, r.padding}));
        EXPECT_EQ(b.style.text.font_size, r.font);
        EXPECT_EQ(b.style.text.line_height, r.line);
        EXPECT_EQ(b.style.text.font_weight, r.weight);

        // Laid out: as wide as the label plus padding, label centred vertically.
        ui::Element root = ui::div().flex().flex_row().items_start().child(button("b", "Кнопка", o));
        const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
        const ui::Rect box = test::rect_of(layout, "b");
        EXPECT_EQ(box.height, r.height);
        // The fake measurer gives six character widths for the six letters of the label, so a
        // Small button is 6 * kCharWidth + 24 wide and a Large one 6 * kCharWidth + 48.
        EXPECT_FLOAT_EQ(box.width, 6 * test::kCharWidth + 2 * r.padding);
        const ui::LayoutNode& text = layout.nodes[2];
        // The label's vertical midpoint must equal the box's, for example y + 20 for a Medium
        // button.
        EXPECT_FLOAT_EQ(text.rect.y + text.rect.height / 2, box.y + box.height / 2);
    }
}

TEST(Button, PrimaryMediumWidth136) {
    ButtonOptions o;
    o.width = 136;
    ui::Element root = ui::div().flex().flex_row().w(400).items_start().child(button("next", "Далее", o));
    const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
    const ui::Rect box = test::rect_of(layout, "next");
    EXPECT_EQ(box.width, 136);
    EXPECT_EQ(box.height, 40);
    // The label is centred on both axes.
    const ui::Rect label = layout.nodes[2].rect;
    // Half of 136 and half of 40: the label's centre sits at the middle of the box on both axes.
    EXPECT_FLOAT_EQ(label.x + label.width / 2, box.x + 68);
    EXPECT_FLOAT_EQ(label.y + label.height / 2, box.y + 20);
}

TEST(Button, FullWidthWinsOverWidth) {
    ButtonOptions o;
    o.width = 136;
    o.full_width = true;
    // full_width replaces the 136 with full(), so in a 300-wide column the button is 300 wide.
    EXPECT_EQ(button("b", "x", o).style.width, ui::full());
    ui::Element root = ui::div().flex().flex_col().w(300).child(button("b", "x", o));
    const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
    EXPECT_EQ(test::rect_of(layout, "b").width, 300);
}

TEST(Button, IconBeforeLabelInTextColour) {
    ButtonOptions o;
    o.icon = Icon::Download;
    o.variant = ButtonVariant::Ghost;
    // Ghost in its forced Hovered state has TEXT_PRIMARY text, so the icon's colour shows it
    // follows the state's text colour rather than a fixed one.
    o.state = ButtonState::Hovered;
    const ui::Element b = button("get", "Скачать", o);
    ASSERT_EQ(b.children.size(), 2u);
    EXPECT_EQ(b.children[0].kind, ui::ElementKind::Svg);
    EXPECT_EQ(b.children[0].content.view(), "icons/download.svg");
    EXPECT_EQ(b.children[0].style.width, ui::Length(16));
    EXPECT_EQ(b.children[0].style.text.color, TEXT_PRIMARY);
    EXPECT_EQ(b.children[1].content.view(), "Скачать");
    EXPECT_EQ(b.style.gap, 8);

    ui::Element root = ui::div().flex().items_start().child(button("get", "Скачать", o));
    const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
    const ui::Rect box = test::rect_of(layout, "get");
    const ui::Rect svg = layout.nodes[2].rect;
    const ui::Rect text = layout.nodes[3].rect;
    // Left padding 16, icon 16, gap 8, seven letters of label, right padding 16 for a default
    // Medium button.
    EXPECT_EQ(box.width, 16 + 16 + 8 + 7 * test::kCharWidth + 16);
    EXPECT_EQ(svg.x, box.x + 16);
    EXPECT_EQ(svg.width, 16);
    EXPECT_EQ(text.x, svg.right() + 8);
    // svg.y + 8 is the icon's midpoint when it is 16 high; it must sit at the 40-high box's
    // midpoint, y + 20.
    EXPECT_FLOAT_EQ(svg.y + 8, box.y + 20);

    ButtonOptions none;
    EXPECT_EQ(button("b", "x", none).children.size(), 1u);
    static_assert(sizeof(MaybeIcon) == 1);
    EXPECT_EQ(MaybeIcon().value, 255);
}

TEST(Button, BytesPastTheEnumerationsStayInsideTheTables) {
    // Options may be filled from stored bytes; a value past an enumeration
    // must still give a drawable button, never a read past a table.
    for (const std::uint8_t past : {5, 48, 77, 200, 254}) {
        SCOPED_TRACE(int(past));
        ButtonOptions o;
        o.variant = static_cast<ButtonVariant>(past);
        o.size = static_cast<ButtonSize>(past);
        o.state = static_cast<ButtonState>(past);
        // A byte that would name a real icon is raised to kIconCount, the first value past the
        // icons, so each case tests an unknown icon.
        o.icon.value = past < kIconCount ? static_cast<std::uint8_t>(kIconCount) : past;
        const ui::Element b = button("b", "x", o);
        ASSERT_EQ(b.children.size(), 1u) << "a byte that is no icon draws none";
        EXPECT_GT(b.style.text.font_size.value_or(0), 0);
        EXPECT_GT(b.style.height.value, 0);
        EXPECT_TRUE(b.style.text.color.has_value());

        // icon() is handed the same unknown value directly and must still name an asset that
        // loads.
        const ui::Element e = icon(static_cast<Icon>(o.icon.value), 16, ACCENT);
        EXPECT_TRUE(IconAssets::load(e.content.view()).value().has_value()) << "a served path";
    }
}

TEST(Checkbox, CheckedAndUnchecked) {
    const ui::Element on = checkbox(true);
    EXPECT_EQ(on.style.width, ui::Length(20));
    EXPECT_EQ(on.style.height, ui::Length(20));
    EXPECT_TRUE(on.style.radii == ui::Corners::all(6));
    EXPECT_EQ(solid(on.style.background), ACCENT);
    EXPECT_EQ(on.style.border, ui::Edges{});
    ASSERT_EQ(on.children.size(), 1u);
    EXPECT_EQ(on.children[0].content.view(), "icons/check.svg");
    EXPECT_EQ(on.children[0].style.width, ui::Length(14));
    EXPECT_EQ(on.children[0].style.text.color, ON_ACCENT);
    // A bare checkbox has no id, tab stop, pointer cursor or hover style of its own.
    EXPECT_TRUE(on.element_id.empty());
    EXPECT_FALSE(on.style.tab_index.has_value());
    EXPECT_EQ(on.style.cursor, ui::Cursor::Default);
    EXPECT_FALSE(on.style.hover.has_value());

    const ui::Element off = checkbox(false);
    EXPECT_EQ(solid(off.style.background), BG_FIELD);
    // Unchecked, it trades the accent fill for BG_FIELD with a 1-wide BORDER outline and drops the
    // check mark.
    EXPECT_EQ(off.style.border, ui::Edges::all(1));
    EXPECT_EQ(off.style.border_color, BORDER);
    EXPECT_TRUE(off.children.empty());

    // The mark is centred in the box.
    ui::Element root = ui::div().flex().items_start().child(checkbox(true).id("c"));
    const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
    // The 14-square mark in the 20-square box is inset (20 - 14) / 2 = 3 on each axis.
    EXPECT_EQ(layout.nodes[2].rect, (ui::Rect{3, 3, 14, 14}));
}

TEST(ProgressBar, FillIsClampedFractionOfTrack) {
    struct Row {
        float progress;
        float fill_width;  // of a 400-wide track
    };
    // Fill width is the progress clamped to 0..1 times the 400 track: 0.25 gives 100, 1.7 gives
    // 400, -0.2 and NaN give 0.
    const Row rows[] = {{0.5f, 200}, {-0.2f, 0}, {1.7f, 400}, {0, 0}, {1, 400}, {0.25f, 100},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.progress);
        ui::Element root = ui::div().flex().flex_col().w(400).child(progress_bar(std::nullopt, r.progress, ACCENT).id("t"));
        const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
        const ui::Rect track = test::rect_of(layout, "t");
        EXPECT_EQ(track.width, 400);
        EXPECT_EQ(track.height, 4);
        const ui::Rect fill = layout.nodes[2].rect;
        EXPECT_FLOAT_EQ(fill.width, r.fill_width);
        // The fill is absolutely positioned in a relative track, so it starts at the track's
        // corner whatever its width.
        EXPECT_EQ(fill.x, track.x);
        EXPECT_EQ(fill.y, track.y);
        EXPECT_EQ(fill.height, 4);
    }
    const ui::Element bar = progress_bar(std::nullopt, 0.5f, ACCENT);
    EXPECT_EQ(solid(bar.style.background), SURFACE_HOVER);
    EXPECT_TRUE(bar.style.overflow_hidden);
    EXPECT_TRUE(bar.style.radii == ui::Corners::all(2));
    EXPECT_EQ(bar.style.position, ui::Position::Relative);
    ASSERT_EQ(bar.children.size(), 1u);
    EXPECT_EQ(bar.children[0].style.position, ui::Position::Absolute);
    EXPECT_EQ(bar.children[0].style.width, ui::fraction(0.5f));
    EXPECT_EQ(solid(bar.children[0].style.background), ACCENT);
    EXPECT_TRUE(bar.children[0].style.radii == ui::Corners::all(2));
}

TEST(ProgressBar, FixedWidthDoesNotShrink) {
    ui::Element row = ui::div().flex().flex_row().w(150);
    // Bar 200 and sibling 100 ask for 300 in a 150-wide row; the bar is not shrunk to fit.
    row.child(progress_bar(200.0f, 0.5f, ACCENT).id("bar"));
    row.child(ui::div().w(100).h(4));
    const ui::Layout layout = ui::layout(row, {624, 428}, test::kFakeMeasurer);
    EXPECT_EQ(test::rect_of(layout, "bar").width, 200);
    EXPECT_EQ(layout.nodes[2].rect.width, 100);
}

TEST(DividerAndSpacer, FillTheirParent) {
    ui::Element col = ui::div().flex().flex_col().w(300);
    col.child(divider().id("d"));
    ui::Element row = ui::div().flex().flex_row().w(300).id("row");
    row.child(ui::div().w(40).h(10).id("first"));
    row.child(spacer().id("s"));
    row.child(ui::div().w(50).h(10).id("last"));
    col.child(std::move(row));
    const ui::Layout layout = ui::layout(col, {624, 428}, test::kFakeMeasurer);
    // The divider spans the column's full 300 width at a height of 1.
    EXPECT_EQ(test::rect_of(layout, "d"), (ui::Rect{0, 0, 300, 1}));
    EXPECT_EQ(solid(divider().style.background), DIVIDER);
    EXPECT_EQ(test::rect_of(layout, "last").right(), 300);
    // The spacer takes what the row leaves: 300 - 40 - 50 = 210, pushing the last box flush to the
    // right edge at 300.
    EXPECT_EQ(test::rect_of(layout, "s").width, 210);
}

}  // namespace
}  // namespace velmora::kit
