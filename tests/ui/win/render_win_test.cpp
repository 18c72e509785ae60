// Renders test scenes through the whole pipeline (element tree, layout with
// the DirectWrite measurer, draw list, Direct2D) into images and checks their
// pixels. Needs an X display under Wine (Xvfb). The images are kept in
// <build>/artifacts/ui_win/ for a person to look at.
#include "ui/win/windows_include.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/win/utf16.h"
#include "ui/ui.h"
#include "ui/win/graphics.h"
#include "ui/win/renderer.h"
#include "ui/win/window.h"

namespace velmora::ui {
namespace {

// An arch: a single cubic from (2,18) up to y = 6 and back down to (18,18).
// Drawn as a chord it would be a straight line along y = 18.
constexpr char kArchSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">\r\n"
    "  <g transform=\"translate(0 0)\">\r\n"
    "    <path d=\"M2 18C2 2 18 2 18 18\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
    "  </g>\r\n"
    "</svg>";

std::filesystem::path artifacts_dir() {
    std::string dir = VELMORA_BINARY_DIR;
    if (const char* env = std::getenv("VELMORA_BUILD_DIR"))
        dir = env;
    // The build tree is a Unix path; under Wine it is on drive Z:.
    std::filesystem::path p = dir.starts_with("/") ? std::filesystem::path("Z:" + dir) : std::filesystem::path(dir);
    p /= "artifacts";
    p /= "ui_win";
    std::filesystem::create_directories(p);
    return p;
}

struct Rgba {
    int r, g, b, a;
};

Rgba pixel(const Image& img, int x, int y) {
    const auto* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult colour_at(const Image& img, int x, int y, Color want, int tolerance = 2) {
    Rgba got = pixel(img, x, y);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "pixel (%d, %d) is #%02X%02X%02X (alpha %d), want #%02X%02X%02X", x, y, got.r,
                  got.g, got.b, got.a, want.r, want.g, want.b);
    return ::testing::AssertionFailure() << text;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        auto made = make_graphics();
        ASSERT_TRUE(made.has_value()) << made.error().display();
        graphics_ = std::move(made).value();
        svgs_.source.load = [](std::string_view path) -> Result<std::optional<SharedString>, UiError> {
            if (path == "icons/arch.svg")
                return std::optional<SharedString>(SharedString::from_static(kArchSvg));
            return std::optional<SharedString>();
        };
    }
    void TearDown() override {
        graphics_.reset();
        if (com_)
            CoUninitialize();
    }

    // Lays out, paints and renders `root` at `scale`, and saves the image.
    Image render(const Element& root, Size viewport, const char* name, float scale = 1.0f,
                 const InteractionState& state = {}) {
        TextMeasurer measurer = direct_write_measurer(graphics_->text);
        layout_ = layout(root, viewport, measurer);
        DrawList list = paint(layout_, state, &svgs_);
        auto image = render_draw_list(*graphics_, list, viewport, scale);
        EXPECT_TRUE(image.has_value()) << image.error().display();
        if (!image.has_value())
            return {};
        auto path = artifacts_dir() / (std::string(name) + ".png");
        auto saved = save_image(*graphics_, image.value(), path.wstring());
        EXPECT_TRUE(saved.has_value()) << saved.error().display();
        return std::move(image).value();
    }

    bool com_ = false;
    std::unique_ptr<Graphics> graphics_;
    SvgCache svgs_;
    Layout layout_;
};

TEST_F(RenderTest, BackgroundsBorderAndRoundedCorner) {
    Element root = div().w_full().h_full().bg(rgb(0x1A1F28)).child(
        div().flex().gap(20).padding(10)
            .child(div().w(40).h(40).bg(rgb(0x11151B)).border(1).border_color(rgb(0x46516A)))
            .child(div().w(72).h(72).rounded(14).bg(rgb(0x143540)))
            .child(div().w(30).h(30).bg(rgb(0x3CC8E6))));
    Image img = render(root, {240, 100}, "boxes");
    ASSERT_EQ(img.width, 240);
    // Background, solid box.
    EXPECT_TRUE(colour_at(img, 2, 95, rgb(0x1A1F28), 0));
    EXPECT_TRUE(colour_at(img, 190, 20, rgb(0x3CC8E6), 0));
    // The 1-pixel border: the edge column and row are the border colour, the
    // next ones inside the field, the ones outside the background.
    EXPECT_TRUE(colour_at(img, 10, 30, rgb(0x46516A), 1));
    EXPECT_TRUE(colour_at(img, 11, 30, rgb(0x11151B), 1));
    EXPECT_TRUE(colour_at(img, 9, 30, rgb(0x1A1F28), 1));
    EXPECT_TRUE(colour_at(img, 49, 30, rgb(0x46516A), 1));
    EXPECT_TRUE(colour_at(img, 48, 30, rgb(0x11151B), 1));
    EXPECT_TRUE(colour_at(img, 30, 10, rgb(0x46516A), 1));
    EXPECT_TRUE(colour_at(img, 30, 49, rgb(0x46516A), 1));
    // The rounded tile (x 70..142, y 10..82, radius 14): its corner pixel shows
    // the background, its middle and the middle of an edge the tile.
    EXPECT_TRUE(colour_at(img, 70, 10, rgb(0x1A1F28), 1));
    EXPECT_TRUE(colour_at(img, 72, 12, rgb(0x1A1F28), 1));
    EXPECT_TRUE(colour_at(img, 141, 81, rgb(0x1A1F28), 1));
    EXPECT_TRUE(colour_at(img, 106, 46, rgb(0x143540), 0));
    EXPECT_TRUE(colour_at(img, 70, 46, rgb(0x143540), 1));
    EXPECT_TRUE(colour_at(img, 106, 10, rgb(0x143540), 1));
}

TEST_F(RenderTest, TitleBarGradientStops) {
    LinearGradient g{90, {{rgb(0x0D1015), 0.06f}, {rgb(0x1A1F28), 0.52f}}};
    Element root = div().w_full().h_full().child(div().w_full().h(32).bg(g));
    Image img = render(root, {500, 32}, "gradient");
    ASSERT_EQ(img.width, 500);
    // Left of 6 % (30 px) the first colour, right of 52 % (260 px) the last.
    for (int x : {0, 10, 28})
        EXPECT_TRUE(colour_at(img, x, 16, rgb(0x0D1015), 1)) << x;
    for (int x : {262, 380, 499})
        EXPECT_TRUE(colour_at(img, x, 16, rgb(0x1A1F28), 1)) << x;
    // Half-way between the stops, half-way between the colours (sRGB).
    Rgba mid = pixel(img, 145, 16);
    EXPECT_NEAR(mid.r, (0x0D + 0x1A) / 2, 3);
    EXPECT_NEAR(mid.b, (0x15 + 0x28) / 2, 3);
    // The same along the whole height.
    EXPECT_TRUE(colour_at(img, 10, 0, rgb(0x0D1015), 1));
    EXPECT_TRUE(colour_at(img, 400, 31, rgb(0x1A1F28), 1));
}

TEST_F(RenderTest, FocusBandIsTwoPixelsOutsideTheButton) {
    BoxShadow ring{rgb(0xE9EDF3), 0, 0, 0, 2};
    Element button = div().id("b").w(100).h(40).rounded(8).bg(rgb(0x3CC8E6)).tab_index(0);
    button.style.focus_visible = StylePatch{}.shadow({ring});
    Element root = div().w_full().h_full().bg(rgb(0x1A1F28)).padding(20).child(std::move(button));
    InteractionState focused;
    focused.focused = "b";
    focused.keyboard_input = true;
    Image img = render(root, {140, 80}, "focus_band", 1.0f, focused);
    // Left edge of the button at x = 20, middle row y = 40.
    EXPECT_TRUE(colour_at(img, 20, 40, rgb(0x3CC8E6), 1));
    EXPECT_TRUE(colour_at(img, 19, 40, rgb(0xE9EDF3), 1));
    EXPECT_TRUE(colour_at(img, 18, 40, rgb(0xE9EDF3), 1));
    EXPECT_TRUE(colour_at(img, 17, 40, rgb(0x1A1F28), 1));
    EXPECT_TRUE(colour_at(img, 60, 19, rgb(0xE9EDF3), 1));
    EXPECT_TRUE(colour_at(img, 60, 61, rgb(0xE9EDF3), 1));
    EXPECT_TRUE(colour_at(img, 60, 62, rgb(0x1A1F28), 1));

    // The same button focused by the pointer (no keyboard input): no band.
    focused.keyboard_input = false;
    Image plain = render(root, {140, 80}, "focus_band_pointer", 1.0f, focused);
    EXPECT_TRUE(colour_at(plain, 19, 40, rgb(0x1A1F28), 1));

    // A band around an element without a background leaves its inside alone.
    Element ghost = div().id("g").w(100).h(40).rounded(8).tab_index(0);
    ghost.style.focus_visible = StylePatch{}.shadow({ring});
    Element root2 = div().w_full().h_full().bg(rgb(0x1A1F28)).padding(20).child(std::move(ghost));
    focused.focused = "g";
    focused.keyboard_input = true;
    Image hollow = render(root2, {140, 80}, "focus_band_ghost", 1.0f, focused);
    EXPECT_TRUE(colour_at(hollow, 19, 40, rgb(0xE9EDF3), 1));
    EXPECT_TRUE(colour_at(hollow, 70, 40, rgb(0x1A1F28), 1));
}

TEST_F(RenderTest, IconCurvesAreDrawnNotChords) {
    Element root = div().w_full().h_full().bg(rgb(0x1A1F28)).child(
        svg("icons/arch.svg").w(80).h(80).text_color(rgb(0x3CC8E6)));
    Image img = render(root, {80, 80}, "icon_arch");
    // The top of the arch: x = 10, y = 18 - 0.75 * 16 = 6 units, times 4.
    EXPECT_TRUE(colour_at(img, 40, 24, rgb(0x3CC8E6), 30));
    // Where a chord would run (y = 18 units) half-way along: background.
    EXPECT_TRUE(colour_at(img, 40, 72, rgb(0x1A1F28), 2));
    // Both ends are drawn.
    EXPECT_TRUE(colour_at(img, 8, 70, rgb(0x3CC8E6), 40));
    EXPECT_TRUE(colour_at(img, 72, 70, rgb(0x3CC8E6), 40));
}

TEST_F(RenderTest, TextIsDrawnInsideItsLayoutBox) {
    Element root = div().w_full().h_full().bg(rgb(0x000000)).padding(30).text_color(rgb(0xFFFFFF)).child(
        div().w(200).text_size(14).line_height(20)
            .child(text("Голосовые комнаты для общения с друзьями. Установим приложение.")));
    Image img = render(root, {260, 140}, "text_box", 1.0f);
    const LayoutNode* node = nullptr;
    for (const auto& n : layout_.nodes)
        if (n.element->kind == ElementKind::Text)
            node = &n;
    ASSERT_NE(node, nullptr);
    // Wrapped at 200 into several lines of 20.
    EXPECT_LE(node->rect.width, 200.0f);
    EXPECT_GE(node->rect.height, 40.0f);
    EXPECT_EQ(std::fmod(node->rect.height, 20.0f), 0.0f);
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (pixel(img, x, y).r < 96)
                continue;
            bool in = x >= node->rect.x - 1 && x <= node->rect.right() + 1 && y >= node->rect.y - 1 &&
                      y <= node->rect.bottom() + 1;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 200) << "the text was not drawn";
    EXPECT_EQ(outside, 0) << "text drawn outside the box the layout gave it";
    // Ink on the last line too: the wrapped lines are where the layout put them.
    int last_line = 0;
    for (int y = static_cast<int>(node->rect.bottom()) - 20; y < static_cast<int>(node->rect.bottom()); ++y)
        for (int x = static_cast<int>(node->rect.x); x < static_cast<int>(node->rect.right()); ++x)
            last_line += pixel(img, x, y).r >= 96;
    EXPECT_GT(last_line, 20);
}

TEST_F(RenderTest, MissingFamilyFallsBackToAnInstalledFace) {
    TextParams p;
    p.family = "No Such Family 123";
    p.size = 14;
    p.line_height = 20;
    auto m = graphics_->text.measure("Velmora", p, -1);
    EXPECT_GT(m.width, 20.0f);
    EXPECT_EQ(m.height, 20.0f);
    EXPECT_FALSE(graphics_->text.resolve_family(p.family).empty());
    EXPECT_TRUE(graphics_->text.has_family(graphics_->text.resolve_family(p.family)));
}

TEST_F(RenderTest, CaptionGlyphsAreDrawnWithoutTheirFont) {
    Element root = div().w_full().h_full().bg(rgb(0x1A1F28)).flex().text_color(rgb(0xA6B0C0))
                       .font_family("Segoe MDL2 Assets").text_size(10);
    for (const char* glyph : {"\xEE\xA4\xA1", "\xEE\xA4\xA2", "\xEE\xA2\xBB"})  // U+E921, U+E922, U+E8BB
        root.child(div().flex().items_center().justify_center().w(46).h(32).child(text(glyph)));
    Image img = render(root, {138, 32}, "caption_glyphs");
    auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixel(img, x, y).r > 0x60;
        return n;
    };
    // Minimise: one line of about 10 pixels; maximise: a square outline (about
    // 36); close: a cross (about 20). Nothing drawn as a missing-glyph box
    // would be much more.
    EXPECT_GE(inked(0, 46), 8);
    EXPECT_LE(inked(0, 46), 14);
    EXPECT_GE(inked(46, 92), 30);
    EXPECT_GE(inked(92, 138), 14);
    // The cross goes through the middle of its button.
    EXPECT_GT(pixel(img, 92 + 23, 16).r + pixel(img, 92 + 22, 15).r + pixel(img, 92 + 23, 15).r, 0x60);

    // The cross is square: as wide as the minimise line, in the same columns
    // of its button, and as high as the maximise square, in the same rows;
    // each diagonal is the mirror image of the other.
    struct Box {
        int left = 1000, top = 1000, right = -1, bottom = -1;  // inked pixels, inclusive
    };
    auto ink_box = [&](int x0) {
        Box b;
        for (int y = 0; y < 32; ++y)
            for (int x = x0; x < x0 + 46; ++x)
                if (pixel(img, x, y).r > 0x60) {
                    b.left = std::min(b.left, x - x0);
                    b.right = std::max(b.right, x - x0);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    };
    const Box minimise = ink_box(0), square = ink_box(46), cross = ink_box(92);
    EXPECT_EQ(cross.right - cross.left + 1, 10);
    EXPECT_EQ(cross.bottom - cross.top + 1, 10);
    EXPECT_EQ(cross.left, minimise.left);
    EXPECT_EQ(cross.right, minimise.right);
    EXPECT_EQ(cross.top, square.top);
    EXPECT_EQ(cross.bottom, square.bottom);
    for (int y = cross.top; y <= cross.bottom; ++y) {
        for (int x = cross.left; x <= cross.right; ++x) {
            const bool inked = pixel(img, 92 + x, y).r > 0x60;
            EXPECT_EQ(inked, pixel(img, 92 + x, cross.top + cross.bottom - y).r > 0x60) << x << ", " << y;
            EXPECT_EQ(inked, pixel(img, 92 + cross.left + cross.right - x, y).r > 0x60) << x << ", " << y;
        }
    }
}

TEST_F(RenderTest, RenderingAtDoubleScaleKeepsTheLayoutInLogicalPixels) {
    Element root = div().w_full().h_full().bg(rgb(0x1A1F28)).padding(10).child(div().w(20).h(20).bg(rgb(0x3CC8E6)));
    Image img = render(root, {40, 40}, "scale2", 2.0f);
    ASSERT_EQ(img.width, 80);
    EXPECT_TRUE(colour_at(img, 19, 30, rgb(0x1A1F28), 0));
    EXPECT_TRUE(colour_at(img, 20, 30, rgb(0x3CC8E6), 0));
    EXPECT_TRUE(colour_at(img, 59, 30, rgb(0x3CC8E6), 0));
    EXPECT_TRUE(colour_at(img, 60, 30, rgb(0x1A1F28), 0));
}

// --- saving images ---

Image decode(IWICImagingFactory* wic, const std::wstring& path) {
    Image out;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(wic->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0, WICBitmapPaletteTypeCustom)))
        return out;
    UINT w = 0, h = 0;
    converter->GetSize(&w, &h);
    std::vector<BYTE> bgra(static_cast<std::size_t>(w) * h * 4);
    if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data())))
        return out;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.resize(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        out.rgba[i] = bgra[i + 2];
        out.rgba[i + 1] = bgra[i + 1];
        out.rgba[i + 2] = bgra[i];
        out.rgba[i + 3] = bgra[i + 3];
    }
    return out;
}

TEST_F(RenderTest, SavedPngKeepsTheChannelsInOrder) {
    Image img;
    img.width = 3;
    img.height = 2;
    img.rgba = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF,
                0x3C, 0xC8, 0xE6, 0xFF, 0x1A, 0x1F, 0x28, 0xFF, 0x11, 0x22, 0x33, 0x80};
    for (const wchar_t* name : {L"channels.png", L"channels.bmp"}) {
        std::wstring path = (artifacts_dir() / name).wstring();
        auto saved = save_image(*graphics_, img, path);
        ASSERT_TRUE(saved.has_value()) << saved.error().display();
        Image back = decode(graphics_->wic.get(), path);
        ASSERT_EQ(back.width, 3);
        ASSERT_EQ(back.height, 2);
        for (std::size_t i = 0; i < 20; ++i)  // the opaque pixels exactly
            EXPECT_EQ(back.rgba[i], img.rgba[i]) << "byte " << i;
        if (std::wstring(name).ends_with(L".png")) {
            EXPECT_EQ(back.rgba, img.rgba);
        }
    }
}

TEST_F(RenderTest, FailedSaveWritesNothing) {
    Image img;
    img.width = 1;
    img.height = 1;
    img.rgba = {1, 2, 3, 255};
    auto dir = artifacts_dir();
    std::filesystem::remove(dir / "unknown.xyz");
    auto unknown = save_image(*graphics_, img, (dir / "unknown.xyz").wstring());
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, UiError::Kind::ImageFormat);
    EXPECT_FALSE(std::filesystem::exists(dir / "unknown.xyz"));

    auto missing_folder = dir / "no-such-folder" / "shot.png";
    auto failed = save_image(*graphics_, img, missing_folder.wstring());
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(std::filesystem::exists(missing_folder));
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

    // An existing file is replaced whole, never left half-written.
    auto target = dir / "replaced.png";
    ASSERT_TRUE(save_image(*graphics_, img, target.wstring()).has_value());
    Image bigger;
    bigger.width = 4;
    bigger.height = 4;
    bigger.rgba.assign(64, 200);
    // A file that happens to bear a temporary-looking name is not ours to
    // overwrite or delete.
    auto bystander = dir / "replaced.png.partial";
    {
        std::ofstream(bystander, std::ios::binary) << "keep me";
    }
    ASSERT_TRUE(save_image(*graphics_, bigger, target.wstring()).has_value());
    EXPECT_EQ(decode(graphics_->wic.get(), target.wstring()).width, 4);
    std::ifstream kept(bystander, std::ios::binary);
    std::string kept_text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept_text, "keep me");
    kept.close();
    std::filesystem::remove(bystander);
    // And no temporary file of the save is left beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().wstring().find(L"replaced.png."), std::wstring::npos)
            << entry.path().string();
}

}  // namespace
}  // namespace velmora::ui
