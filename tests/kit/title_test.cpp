/*
 * Checks the title bar builder. Tests cover the caption button table and the styles title_bar
 * gives the bar, its mark, its name and the button group. They also check which buttons appear for
 * show_maximize, and the maximize glyph chosen from the context's is_maximized query. Finally,
 * through ui::layout and ui::hit_test, they check where the pieces land and which window control
 * each point reports. window builds a context whose query returns a fixed answer, and root_with
 * puts the bar above a growing filler.
 */
#include <gtest/gtest.h>

#include <variant>

#include "kit/theme.h"
#include "kit/title.h"
#include "kit_test_support.h"
#include "ui/interaction.h"
#include "ui/layout.h"

namespace velmora::kit {
namespace {

ui::WindowContext window(bool maximized) {
    ui::WindowContext ctx;
    // The flag is captured by value, so the query stays valid after window returns.
    ctx.is_maximized = [maximized] { return maximized; };
    return ctx;
}

ui::Element root_with(ui::Element bar) {
    // The flex_1 filler takes the height below the 32-pixel bar, so points there fall outside the
    // bar.
    return ui::div().flex().flex_col().w_full().h_full().child(std::move(bar)).child(ui::div().flex_1());
}

TEST(TitleBar, CaptionButtonTable) {
    // Table order is the left-to-right order of the buttons in the bar, as the ids check in
    // ButtonsAndMaximiseGlyph confirms.
    ASSERT_EQ(kCaptionButtons.size(), 3u);
    EXPECT_EQ(kCaptionButtons[0].id, "minimize");
    EXPECT_EQ(kCaptionButtons[0].glyph, "\uE921");
    EXPECT_EQ(kCaptionButtons[0].area, ui::WindowControl::Minimize);
    EXPECT_EQ(kCaptionButtons[0].hover, SURFACE);
    EXPECT_EQ(kCaptionButtons[1].id, "maximize");
    EXPECT_EQ(kCaptionButtons[1].glyph, "\uE922");
    EXPECT_EQ(kCaptionButtons[1].area, ui::WindowControl::Maximize);
    EXPECT_EQ(kCaptionButtons[1].hover, SURFACE);
    EXPECT_EQ(kCaptionButtons[2].id, "close");
    EXPECT_EQ(kCaptionButtons[2].glyph, "\uE8BB");
    EXPECT_EQ(kCaptionButtons[2].area, ui::WindowControl::Close);
    EXPECT_EQ(kCaptionButtons[2].hover, DANGER_PRESSED);
}

TEST(TitleBar, BarStyle) {
    const ui::Element bar = title_bar(window(false), false);
    EXPECT_EQ(bar.style.position, ui::Position::Relative);
    EXPECT_EQ(bar.style.flex_grow, 0);
    EXPECT_EQ(bar.style.flex_shrink, 0);
    EXPECT_EQ(bar.style.width, ui::full());
    EXPECT_EQ(bar.style.height, ui::Length(32));
    // Drag on the bar itself makes every bar point not covered by a button report Drag.
    EXPECT_EQ(bar.style.window_control, ui::WindowControl::Drag);
    EXPECT_EQ(bar.style.gap, 6);
    // background is a variant; get_if yields null if the bar were given a plain colour instead.
    const auto* gradient = std::get_if<ui::LinearGradient>(&bar.style.background);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->angle, 90);
    ASSERT_EQ(gradient->stops.size(), 2u);
    EXPECT_EQ(gradient->stops[0], (ui::GradientStop{BG_TITLE_BAR, 0.06f}));
    EXPECT_EQ(gradient->stops[1], (ui::GradientStop{BG_WINDOW, 0.52f}));

    ASSERT_EQ(bar.children.size(), 3u);
    EXPECT_EQ(bar.children[0].content.view(), "icons/activity.svg");
    EXPECT_EQ(bar.children[0].style.width, ui::Length(14));
    EXPECT_EQ(bar.children[0].style.text.color, ACCENT);
    EXPECT_EQ(bar.children[1].children[0].content.view(), "Velmora");
    EXPECT_EQ(bar.children[1].style.text.font_size, 12);
    EXPECT_EQ(bar.children[1].style.text.font_weight, 500);
    EXPECT_EQ(bar.children[1].style.text.color, TEXT_SECONDARY);
    EXPECT_FALSE(bar.children[1].style.text.font_family.has_value()) << "the name uses the default face";

    // The group is absolutely placed in the top-right corner, out of the flex flow, so it cannot
    // shift the centred mark and name.
    const ui::Element& group = bar.children[2];
    EXPECT_EQ(group.style.position, ui::Position::Absolute);
    EXPECT_EQ(group.style.top, ui::Length(0));
    EXPECT_EQ(group.style.right, ui::Length(0));
    EXPECT_EQ(group.style.height, ui::full());
    EXPECT_EQ(group.style.text.font_family, ui::SharedString("Segoe MDL2 Assets"));
    EXPECT_EQ(group.style.text.font_size, 10);
    EXPECT_EQ(group.style.text.color, TEXT_SECONDARY);
    for (const ui::Element& b : group.children) {
        SCOPED_TRACE(b.element_id.view());
        // Blocking the pointer makes hit tests stop at the button rather than fall through to the
        // Drag bar.
        EXPECT_TRUE(b.style.blocks_pointer);
        EXPECT_EQ(b.style.width, ui::Length(46));
        EXPECT_EQ(b.style.height, ui::full());
        ASSERT_TRUE(b.style.hover.has_value());
        EXPECT_EQ(b.style.hover->text_color, TEXT_PRIMARY);
        const ui::Color hover = b.element_id.view() == "close" ? DANGER_PRESSED : SURFACE;
        EXPECT_EQ(std::get<ui::Color>(*b.style.hover->background), hover);
        ASSERT_TRUE(b.style.pressed.has_value());
        EXPECT_EQ(std::get<ui::Color>(*b.style.pressed->background), SURFACE_HOVER);
        // No click handler is attached; each button is identified by its window_control, which is
        // checked in the next test.
        EXPECT_FALSE(b.click);
        ASSERT_EQ(b.children.size(), 1u);
        EXPECT_EQ(b.children[0].kind, ui::ElementKind::Text);
    }
}

TEST(TitleBar, ButtonsAndMaximiseGlyph) {
    struct Row {
        bool show_maximize;
        bool maximized;
        std::vector<std::string> ids;
        const char* maximize_glyph;
    };
    // Without show_maximize the maximize button is absent, so the glyph column is left null and
    // never read.
    const Row rows[] = {
        {false, false, {"minimize", "close"}, nullptr},
        {false, true, {"minimize", "close"}, nullptr},
        {true, false, {"minimize", "maximize", "close"}, "\uE922"},
        {true, true, {"minimize", "maximize", "close"}, "\uE923"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.show_maximize << r.maximized);
        const ui::Element bar = title_bar(window(r.maximized), r.show_maximize);
        const ui::Element& group = bar.children[2];
        std::vector<std::string> ids;
        for (const ui::Element& b : group.children) ids.emplace_back(b.element_id.view());
        EXPECT_EQ(ids, r.ids);
        for (const ui::Element& b : group.children) {
            // Dereferenced without a check, relying on every button id being one of the three
            // table ids.
            const CaptionButton& row = *std::find_if(kCaptionButtons.begin(), kCaptionButtons.end(),
                                                     [&](const CaptionButton& c) { return c.id == b.element_id.view(); });
            EXPECT_EQ(b.style.window_control, row.area);
            const std::string_view glyph = b.children[0].content.view();
            // Only maximize's glyph follows the window state; the other buttons always show their
            // table glyph.
            if (row.area == ui::WindowControl::Maximize) {
                EXPECT_EQ(glyph, r.maximize_glyph);
            } else {
                EXPECT_EQ(glyph, row.glyph);
            }
        }
    }
    // A context without the query counts as not maximised.
    const ui::Element plain = title_bar(ui::WindowContext{}, true);
    // children[2] is the group. Its children[1] is maximize, which is present because
    // show_maximize is true.
    EXPECT_EQ(plain.children[2].children[1].children[0].content.view(), "\uE922");
}

TEST(TitleBar, LayoutKeepsMarkAndNameCentred) {
    for (const bool show_maximize : {false, true}) {
        SCOPED_TRACE(show_maximize);
        const ui::Element root = root_with(title_bar(window(false), show_maximize));
        const ui::Layout layout = ui::layout(root, {624, 428}, test::kFakeMeasurer);
        // Nodes are read in tree order: the root is nodes[0], then the bar, then its mark and
        // name.
        const ui::LayoutNode& bar = layout.nodes[1];
        EXPECT_EQ(bar.rect, (ui::Rect{0, 0, 624, 32}));

        // Two or three buttons of 46 pixels each, giving 92 or 138.
        const float group_width = show_maximize ? 138 : 92;
        const ui::Rect minimize = test::rect_of(layout, "minimize");
        const ui::Rect close = test::rect_of(layout, "close");
        EXPECT_EQ(close, (ui::Rect{624 - 46, 0, 46, 32}));
        // Minimize starts at 624-138 = 486 with maximize shown, or 624-92 = 532 without.
        EXPECT_EQ(minimize, (ui::Rect{624 - group_width, 0, 46, 32}));
        if (show_maximize) {
            EXPECT_EQ(test::rect_of(layout, "maximize"), (ui::Rect{624 - 92, 0, 46, 32}));
        }

        // Mark (14) + gap (6) + "Velmora" centred on the full width.
        const ui::Rect mark = layout.nodes[2].rect;
        const ui::Rect name = layout.nodes[3].rect;
        EXPECT_EQ(mark.width, 14);
        EXPECT_FLOAT_EQ(name.x, mark.right() + 6);
        // The midpoint of the mark's left edge and the name's right edge is 312, half of 624. The
        // pair is centred on the full bar width whether two or three buttons sit on the right.
        EXPECT_FLOAT_EQ((mark.x + name.right()) / 2, 312);
        EXPECT_FLOAT_EQ(mark.y + mark.height / 2, 16);
        EXPECT_FLOAT_EQ(name.y + name.height / 2, 16);

        // The system hit test: buttons over the drag area, the rest drags.
        EXPECT_EQ(ui::hit_test(layout, {close.x + 10, 10}).control, ui::WindowControl::Close);
        // x+45 and y 31 are the last pixel column and row inside minimize, so its edges still
        // count as the button.
        EXPECT_EQ(ui::hit_test(layout, {minimize.x + 45, 31}).control, ui::WindowControl::Minimize);
        EXPECT_EQ(ui::hit_test(layout, {name.x + 2, 16}).control, ui::WindowControl::Drag);
        EXPECT_EQ(ui::hit_test(layout, {mark.x + 2, 16}).control, ui::WindowControl::Drag);
        EXPECT_EQ(ui::hit_test(layout, {5, 5}).control, ui::WindowControl::Drag);
        // y 40 lies below the 32-high bar, in the filler, which carries no window control.
        EXPECT_EQ(ui::hit_test(layout, {5, 40}).control, ui::WindowControl::None);
    }
}

}  // namespace
}  // namespace velmora::kit
