// A rendered sheet of every kit component in every state, drawn through the
// real pipeline (DirectWrite measurer, layout, paint with the icon asset
// source, Direct2D) and checked at chosen pixels. Needs an X display under
// Wine (Xvfb). The image is kept as <build>/artifacts/kit/components.png for a
// person to look at.
#include "ui/win/windows_include.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/components.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/title.h"
#include "ui/ui.h"
#include "ui/win/graphics.h"
#include "ui/win/renderer.h"
#include "ui/win/window.h"

namespace velmora::kit {
namespace {

// One size serves the layout bounds, the raster size and the image-size assertions.
constexpr ui::Size kSheet{640, 600};

// The compile-time build directory applies unless VELMORA_BUILD_DIR overrides it; the
// artifacts/kit folder is created on every call.
std::filesystem::path artifacts_dir() {
    std::string dir = VELMORA_BINARY_DIR;
    if (const char* env = std::getenv("VELMORA_BUILD_DIR")) dir = env;
    // The build tree is a Unix path; under Wine it is on drive Z:.
    std::filesystem::path p = dir.starts_with("/") ? std::filesystem::path("Z:" + dir) : std::filesystem::path(dir);
    p /= "artifacts";
    p /= "kit";
    std::filesystem::create_directories(p);
    return p;
}

struct Rgb {
    int r, g, b;
};

// Floors both coordinates and reads row-major RGBA at four bytes per pixel; the point must lie
// inside the image.
Rgb pixel(const ui::Image& img, float fx, float fy) {
    const int x = static_cast<int>(std::floor(fx));
    const int y = static_cast<int>(std::floor(fy));
    const auto* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// Checks each channel against the tolerance on its own; alpha is ignored.
bool close_to(Rgb got, ui::Color want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// Returning an AssertionResult lets a failure print the actual and wanted colours as hex at that
// pixel.
testing::AssertionResult colour_at(const ui::Image& img, float x, float y, ui::Color want, int tolerance = 2) {
    const Rgb got = pixel(img, x, y);
    if (close_to(got, want, tolerance)) return testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "pixel (%.0f, %.0f) is #%02X%02X%02X, want #%02X%02X%02X", x, y, got.r, got.g,
                  got.b, want.r, want.g, want.b);
    return testing::AssertionFailure() << text;
}

// How many pixels of the rectangle are within `tolerance` of the colour.
int count_near(const ui::Image& img, const ui::Rect& r, ui::Color want, int tolerance) {
    int n = 0;
    // Covers [x, right) by [y, bottom), with the bounds truncated to whole pixels.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.bottom()); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.right()); ++x) {
            if (close_to(pixel(img, static_cast<float>(x), static_cast<float>(y)), want, tolerance)) ++n;
        }
    }
    return n;
}

// Variant index, then state index, after "b" (variant 2 with state 3 gives "b23"). The ids stay
// distinct only while both enums have fewer than ten values.
std::string button_id(ButtonVariant v, ButtonState s) {
    return "b" + std::to_string(static_cast<int>(v)) + std::to_string(static_cast<int>(s));
}

// Every variant row gets the same "row" id; the checks look up the buttons inside it by their own
// ids.
ui::Element labelled_row(const char* id) { return ui::div().id(ui::SharedString::copy(id)).flex().flex_row().items_center().gap(12); }

// The sheet: title bar, a row of buttons per variant (one per state), sizes,
// live hover and keyboard focus, checkboxes, progress bars, divider, icons.
ui::Element sheet() {
    ui::WindowContext window;
    // title_bar asks whether the window is maximized, and here the answer is always no.
    window.is_maximized = [] { return false; };
    ui::Element root = ui::div().flex().flex_col().w_full().h_full().bg(BG_WINDOW).text_color(TEXT_PRIMARY);
    root.child(title_bar(window, true));
    ui::Element body = ui::div().flex().flex_col().gap(14).padding(16);
    // Four rows of five buttons, each 104 px wide, identified by button_id so the checks can find
    // them again.
    for (const ButtonVariant v :
         {ButtonVariant::Primary, ButtonVariant::Secondary, ButtonVariant::Ghost, ButtonVariant::Danger}) {
        ui::Element row = labelled_row("row");
        for (const ButtonState s : {ButtonState::Normal, ButtonState::Hovered, ButtonState::Pressed,
                                    ButtonState::Focused, ButtonState::Disabled}) {
            ButtonOptions o;
            o.variant = v;
            o.state = s;
            o.width = 104;
            row.child(button(ui::SharedString(button_id(v, s)), "Кнопка", o));
        }
        body.child(std::move(row));
    }
    ui::Element sizes = labelled_row("sizes");
    for (const ButtonSize size : {ButtonSize::Small, ButtonSize::Medium, ButtonSize::Large}) {
        ButtonOptions o;
        o.size = size;
        o.variant = ButtonVariant::Secondary;
        sizes.child(button(ui::SharedString("size" + std::to_string(static_cast<int>(size))), "Размер", o));
    }
    ButtonOptions with_icon;
    with_icon.icon = Icon::Download;
    sizes.child(button("iconbtn", "Скачать", with_icon));
    // These two buttons carry no state of their own; hover and focus reach them only through the
    // InteractionState passed to render.
    ButtonOptions live;
    live.variant = ButtonVariant::Primary;
    live.width = 96;
    body.child(std::move(sizes));

    ui::Element boxes = labelled_row("boxes");
    boxes.child(checkbox(true).id("checked"));
    boxes.child(label(TextStyle::Body, TEXT_SECONDARY, "Отмечено"));
    boxes.child(checkbox(false).id("unchecked"));
    boxes.child(label(TextStyle::BodyMedium, TEXT_PRIMARY, "Не отмечено"));
    boxes.child(spacer());
    boxes.child(button("hoverme", "Наведи", live));
    boxes.child(button("focusme", "Фокус", live));
    body.child(std::move(boxes));

    ui::Element bars = ui::div().flex().flex_col().gap(10);
    // The fractions -0.2 and 1.7 test clamping. A nullopt width lets the bar take the body's full
    // width, 640 − 2 × 16 = 608.
    bars.child(progress_bar(200.0f, 0.5f, ACCENT).id("half"));
    bars.child(progress_bar(200.0f, -0.2f, ACCENT).id("empty"));
    bars.child(progress_bar(200.0f, 1.7f, ACCENT).id("full"));
    bars.child(progress_bar(std::nullopt, 0.25f, ACCENT_HOVER).id("wide"));
    body.child(std::move(bars));
    body.child(divider().id("divider"));

    ui::Element icons = labelled_row("icons");
    for (const Icon i : {Icon::Activity, Icon::Check, Icon::CircleCheck, Icon::Download, Icon::Laptop, Icon::Mic,
                         Icon::Trash2, Icon::TriangleAlert, Icon::Users, Icon::RefreshCw, Icon::Volume2}) {
        // Each icon's id is its name, so rect(name) can find it later.
        icons.child(icon(i, 24, ACCENT).id(ui::SharedString::copy(icon_name(i))));
    }
    icons.child(spacer());
    icons.child(paragraph(TextStyle::Caption, TEXT_MUTED, "Значки в цвете текста").id("para").w(120));
    body.child(std::move(icons));
    root.child(std::move(body));
    return root;
}

// All 48 icons at 32 px, a row of eight per line, the rows alternating
// between two colours, so that every document is drawn at least once and two
// elements on one cached document each keep their own colour.
ui::Color icon_sheet_colour(std::size_t i) { return (i / 8) % 2 == 0 ? ACCENT : DANGER_TEXT; }

// Builds kIconCount / 8 rows of eight icons; the integer division drops any remainder.
ui::Element icon_sheet() {
    ui::Element root = ui::div().flex().flex_col().w_full().h_full().bg(BG_WINDOW).padding(16).gap(16);
    for (std::size_t row = 0; row < kIconCount / 8; ++row) {
        ui::Element line = ui::div().flex().flex_row().gap(24);
        for (std::size_t i = row * 8; i < row * 8 + 8; ++i) {
            const Icon which = static_cast<Icon>(i);
            line.child(icon(which, 32, icon_sheet_colour(i)).id(ui::SharedString::copy(icon_name(which))));
        }
        root.child(std::move(line));
    }
    return root;
}

// SetUp starts COM, creates the Direct2D and DirectWrite graphics and gives the SVG cache the icon
// assets. tree_ is built when the fixture is constructed, and a test may replace it before calling
// render.
class Sheet : public testing::Test {
protected:
    void SetUp() override {
        // TearDown calls CoUninitialize only if this call succeeded, so the two stay balanced.
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        auto made = ui::make_graphics();
        ASSERT_TRUE(made.has_value()) << made.error().display();
        graphics_ = std::move(made).value();
        svgs_.source = IconAssets::source();
    }
    void TearDown() override {
        // The graphics objects are released before COM is shut down.
        graphics_.reset();
        if (com_) CoUninitialize();
    }

    // Lays out tree_, paints it with the given interaction state, rasterises at scale 1 and saves
    // a PNG under artifacts. layout_ is kept, so rect() must follow a render.
    ui::Image render(const ui::InteractionState& state, const char* name) {
        const ui::TextMeasurer measurer = ui::direct_write_measurer(graphics_->text);
        layout_ = ui::layout(tree_, kSheet, measurer);
        const ui::DrawList list = ui::paint(layout_, state, &svgs_);
        auto image = ui::render_draw_list(*graphics_, list, kSheet, 1.0f);
        EXPECT_TRUE(image.has_value()) << image.error().display();
        // On failure an empty image comes back, and the callers' width assertions stop the test.
        if (!image.has_value()) return {};
        const auto path = artifacts_dir() / (std::string(name) + ".png");
        auto saved = ui::save_image(*graphics_, image.value(), path.wstring());
        EXPECT_TRUE(saved.has_value()) << saved.error().display();
        return std::move(image).value();
    }

    // A missing id records a failure and returns an empty Rect, so later checks fail without
    // crashing.
    ui::Rect rect(std::string_view id) const {
        const ui::LayoutNode* node = ui::find_node(layout_, id);
        EXPECT_NE(node, nullptr) << id;
        return node ? node->rect : ui::Rect{};
    }

    bool com_ = false;
    std::unique_ptr<ui::Graphics> graphics_;
    ui::SvgCache svgs_;
    ui::Element tree_ = sheet();
    ui::Layout layout_;
};

TEST_F(Sheet, EveryComponentInEveryState) {
    ui::InteractionState state;
    state.hovered = "hoverme";
    state.focused = "focusme";
    state.keyboard_input = true;
    const ui::Image img = render(state, "components");
    ASSERT_EQ(img.width, static_cast<int>(kSheet.width));
    ASSERT_EQ(img.height, static_cast<int>(kSheet.height));

    // Buttons: the background at the left inside edge (clear of the label and
    // the rounded corners), the text colour somewhere in the label, and the
    // focus band just outside the box.
    for (const ButtonVariant v :
         {ButtonVariant::Primary, ButtonVariant::Secondary, ButtonVariant::Ghost, ButtonVariant::Danger}) {
        for (const ButtonState s : {ButtonState::Normal, ButtonState::Hovered, ButtonState::Pressed,
                                    ButtonState::Focused, ButtonState::Disabled}) {
            const std::string id = button_id(v, s);
            SCOPED_TRACE(id);
            ButtonOptions o;
            o.variant = v;
            o.state = s;
            // A throwaway button with the same options supplies the expected colours. A background
            // that is not a plain Color draws nothing, so the window colour shows through.
            const ui::Element b = button("x", "x", o);
            const auto* bg = std::get_if<ui::Color>(&b.style.background);
            const ui::Color expected_bg = bg ? *bg : BG_WINDOW;
            const ui::Rect r = rect(id);
            EXPECT_EQ(r.width, 104);
            EXPECT_EQ(r.height, 40);
            // Mid-height at the left inside edge and just below the top edge, clear of the label
            // and the rounded corners.
            EXPECT_TRUE(colour_at(img, r.x + 3, r.y + 20, expected_bg, 1));
            EXPECT_TRUE(colour_at(img, r.x + 20, r.y + 1, expected_bg, 1));
            // Takes the label to be the node right after the button in layout order.
            const ui::Rect label_rect = layout_.nodes[ui::find_node(layout_, id) - layout_.nodes.data() + 1].rect;
            // The wide tolerance allows for antialiased glyph edges.
            EXPECT_GT(count_near(img, label_rect, *b.style.text.color, 24), 3) << "label drawn in its colour";
            if (s == ButtonState::Focused) {
                // The focus band is at least two pixels wide on the left and also shows below the
                // button.
                EXPECT_TRUE(colour_at(img, r.x - 1, r.y + 20, TEXT_PRIMARY, 1));
                EXPECT_TRUE(colour_at(img, r.x - 2, r.y + 20, TEXT_PRIMARY, 1));
                EXPECT_TRUE(colour_at(img, r.x + 20, r.bottom() + 1, TEXT_PRIMARY, 1));
            } else {
                EXPECT_TRUE(colour_at(img, r.x - 1, r.y + 20, BG_WINDOW, 1));
            }
        }
    }

    // Sizes: heights 32, 40, 48; the icon button draws its icon in its text colour.
    EXPECT_EQ(rect("size0").height, 32);
    EXPECT_EQ(rect("size1").height, 40);
    EXPECT_EQ(rect("size2").height, 48);
    const ui::Rect icon_button = rect("iconbtn");
    // The 16-px square 16 px in and 12 px down is where the download icon is expected.
    EXPECT_GT(count_near(img, {icon_button.x + 16, icon_button.y + 12, 16, 16}, ON_ACCENT, 30), 5);

    // Live state from the window: hover colour and the keyboard focus ring.
    const ui::Rect hovered = rect("hoverme");
    // hoverme takes the hover colour with no ring, since keyboard focus is on focusme.
    EXPECT_TRUE(colour_at(img, hovered.x + 3, hovered.y + 20, ACCENT_HOVER, 1));
    EXPECT_TRUE(colour_at(img, hovered.x - 1, hovered.y + 20, BG_WINDOW, 1));
    const ui::Rect focused = rect("focusme");
    EXPECT_TRUE(colour_at(img, focused.x + 3, focused.y + 20, ACCENT, 1));
    EXPECT_TRUE(colour_at(img, focused.x - 1, focused.y + 20, TEXT_PRIMARY, 1));

    // Checkboxes.
    const ui::Rect on = rect("checked");
    EXPECT_EQ(on.width, 20);
    EXPECT_TRUE(colour_at(img, on.x + 1, on.y + 10, ACCENT, 1));
    EXPECT_GT(count_near(img, {on.x + 3, on.y + 3, 14, 14}, ON_ACCENT, 30), 5) << "the check mark";
    const ui::Rect off = rect("unchecked");
    EXPECT_TRUE(colour_at(img, off.x, off.y + 10, BORDER, 1));
    EXPECT_TRUE(colour_at(img, off.x + 10, off.y, BORDER, 1));
    EXPECT_TRUE(colour_at(img, off.x + 10, off.y + 10, BG_FIELD, 1));
    EXPECT_TRUE(colour_at(img, off.x - 1, off.y + 10, BG_WINDOW, 1));

    // Progress bars: the fill is the clamped fraction of the track.
    const ui::Rect half = rect("half");
    EXPECT_EQ(half.width, 200);
    // Half of 200 is 100; samples at 98 and 102 straddle the edge of the fill.
    EXPECT_TRUE(colour_at(img, half.x + 50, half.y + 2, ACCENT, 1));
    EXPECT_TRUE(colour_at(img, half.x + 98, half.y + 2, ACCENT, 1));
    EXPECT_TRUE(colour_at(img, half.x + 102, half.y + 2, SURFACE_HOVER, 1));
    EXPECT_TRUE(colour_at(img, half.x + 150, half.y + 2, SURFACE_HOVER, 1));
    const ui::Rect empty = rect("empty");
    // -0.2 clamps to an empty bar, and 1.7 clamps to a full one.
    EXPECT_TRUE(colour_at(img, empty.x + 3, empty.y + 2, SURFACE_HOVER, 1));
    const ui::Rect full = rect("full");
    EXPECT_TRUE(colour_at(img, full.x + 3, full.y + 2, ACCENT, 1));
    EXPECT_TRUE(colour_at(img, full.right() - 3, full.y + 2, ACCENT, 1));
    const ui::Rect wide = rect("wide");
    EXPECT_EQ(wide.width, kSheet.width - 32);
    // A quarter of 608 is 152, so x + 149 must be fill and x + 155 must be track.
    EXPECT_TRUE(colour_at(img, wide.x + wide.width * 0.25f - 3, wide.y + 2, ACCENT_HOVER, 1));
    EXPECT_TRUE(colour_at(img, wide.x + wide.width * 0.25f + 3, wide.y + 2, SURFACE_HOVER, 1));

    // Divider.
    const ui::Rect line = rect("divider");
    EXPECT_EQ(line.height, 1);
    // Zero tolerance: the one-pixel line and the pixel above it must be exact.
    EXPECT_TRUE(colour_at(img, line.x + 100, line.y, DIVIDER, 0));
    EXPECT_TRUE(colour_at(img, line.x + 100, line.y - 1, BG_WINDOW, 0));

    // Icons: strokes in the element's colour inside each icon's box.
    for (const char* name : {"activity", "check", "circle-check", "download", "laptop", "mic", "trash-2",
                             "triangle-alert", "users", "refresh-cw", "volume-2"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(count_near(img, rect(name), ACCENT, 12), 8);
    }

    // Title bar: gradient ends, the mark in ACCENT, caption buttons at rest.
    EXPECT_TRUE(colour_at(img, 10, 16, BG_TITLE_BAR, 1));
    EXPECT_TRUE(colour_at(img, 400, 4, BG_WINDOW, 1));
    // The stops sit at 6 % and 52 % of the width, blended in sRGB between them.
    EXPECT_TRUE(colour_at(img, 0.06f * kSheet.width - 1, 2, BG_TITLE_BAR, 1));
    EXPECT_TRUE(colour_at(img, 0.52f * kSheet.width + 1, 2, BG_WINDOW, 1));
    EXPECT_TRUE(colour_at(img, 0.29f * kSheet.width, 2, ui::rgb(0x14181F), 1));
    // 138 is 3 × 46, which puts minimize two 46-px buttons left of close.
    EXPECT_EQ(rect("close").x, kSheet.width - 46);
    EXPECT_EQ(rect("minimize").x, kSheet.width - 138);
    EXPECT_TRUE(colour_at(img, rect("close").x + 3, 3, BG_WINDOW, 1));
}

// Each row renders with the pointer over one caption button, pressed or not, and checks that
// button's background near both corners and its glyph colour.
TEST_F(Sheet, CaptionButtonsUnderThePointer) {
    struct Row {
        const char* hovered;
        const char* pressed;
        ui::Color background;
    };
    const Row rows[] = {
        {"close", "", DANGER_PRESSED},
        {"minimize", "", SURFACE},
        {"maximize", "", SURFACE},
        {"close", "close", SURFACE_HOVER},
        {"minimize", "minimize", SURFACE_HOVER},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.hovered << " pressed " << r.pressed);
        ui::InteractionState state;
        state.hovered = ui::SharedString::copy(r.hovered);
        state.pressed = ui::SharedString::copy(r.pressed);
        // Each row saves its own image, caption-0 onward.
        const ui::Image img = render(state, ("caption-" + std::to_string(n++)).c_str());
        ASSERT_EQ(img.width, static_cast<int>(kSheet.width));
        const ui::Rect b = rect(r.hovered);
        EXPECT_TRUE(colour_at(img, b.x + 3, 3, r.background, 1));
        EXPECT_TRUE(colour_at(img, b.right() - 3, 28, r.background, 1));
        // The glyph turns TEXT_PRIMARY (drawn with the font, or as 1-px lines where it is missing).
        EXPECT_GT(count_near(img, {b.x + 14, 6, 18, 20}, TEXT_PRIMARY, 40), 3);
    }
}

TEST_F(Sheet, EveryIconInItsElementsColour) {
    // The icon sheet replaces the component sheet before the first render.
    tree_ = icon_sheet();
    const ui::Image img = render(ui::InteractionState{}, "icons");
    ASSERT_EQ(img.width, static_cast<int>(kSheet.width));
    for (std::size_t i = 0; i < kIconCount; ++i) {
        const Icon which = static_cast<Icon>(i);
        SCOPED_TRACE(icon_name(which));
        const ui::Rect r = rect(icon_name(which));
        EXPECT_EQ(r.width, 32);
        EXPECT_EQ(r.height, 32);
        const ui::Color own = icon_sheet_colour(i);
        const ui::Color other = own == ACCENT ? DANGER_TEXT : ACCENT;
        EXPECT_GT(count_near(img, r, own, 12), 12) << "strokes in the element's colour";
        // No pixel near the other row's colour, even at tolerance 40, shows that elements sharing
        // a cached document still draw in their own colours.
        EXPECT_EQ(count_near(img, r, other, 40), 0) << "nothing in the other element's colour";
        // The drawing stays inside the element's box.
        EXPECT_TRUE(colour_at(img, r.x - 2, r.y + 16, BG_WINDOW, 0));
        EXPECT_TRUE(colour_at(img, r.right() + 1, r.y + 16, BG_WINDOW, 0));
    }
}


TEST_F(Sheet, ParagraphNeverEndsALineWithAListedWord) {
    // With ordinary spaces DirectWrite would end the first line with "в" at
    // this width; the no-break space moves it to the next line with "ваш".
    const ui::TextMeasurer measurer = ui::direct_write_measurer(graphics_->text);
    const ui::FontSpec body{{}, font_size(TextStyle::Body), font_weight(TextStyle::Body), line_height(TextStyle::Body)};
    const float head = measurer.measure_line(measurer.self, "Установим приложение", body).width;
    const float with_v = measurer.measure_line(measurer.self, "Установим приложение в", body).width;
    const float with_vash = measurer.measure_line(measurer.self, "Установим приложение в ваш", body).width;
    // The width falls midway between the widths with "в" and with "ваш", so the first line can
    // hold "в" but not "в ваш".
    const float width = std::floor((with_v + with_vash) / 2);
    ASSERT_LT(with_v, width);
    const std::string text = "Установим приложение в ваш профиль";
    const ui::Size plain = measurer.measure_wrapped(measurer.self, text, body, width);
    // (The widest line may count its trailing space.)
    EXPECT_GE(plain.width, with_v) << "the unjoined text does end a line with the preposition";
    // Joined, the first line ends before "в": it is narrower than with_v, no narrower than head,
    // and the text still takes two lines.
    const ui::Size joined = measurer.measure_wrapped(measurer.self, nbsp_join(text), body, width);
    EXPECT_LT(joined.width, with_v);
    EXPECT_GE(joined.width, head);
    EXPECT_EQ(joined.height, 2 * line_height(TextStyle::Body));

    // Through the builders: the paragraph wraps onto two lines, the label stays on one.
    tree_ = ui::div()
                .flex()
                .flex_col()
                .items_start()
                .w_full()
                .h_full()
                .bg(BG_WINDOW)
                .child(paragraph(TextStyle::Body, TEXT_PRIMARY, text).id("paragraph").w(width))
                .child(ui::div().w(width).child(label(TextStyle::Body, TEXT_PRIMARY, ui::SharedString(text)).id("label")));
    const ui::Image img = render(ui::InteractionState{}, "paragraph");
    ASSERT_EQ(img.width, static_cast<int>(kSheet.width));
    // 40 is two lines of the 20-px line height the label takes on its single line.
    EXPECT_EQ(rect("paragraph").height, 40);
    EXPECT_EQ(rect("label").height, 20) << "a label is never broken";
}

}  // namespace
}  // namespace velmora::kit
