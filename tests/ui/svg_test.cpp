// The SVG icon reader and the flattening of curves into polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/assets.h"
#include "ui/draw_list.h"
#include "ui/interaction.h"
#include "ui/layout.h"
#include "ui/svg.h"

namespace velmora::ui {
namespace {

// An icon document laid out like ours: a 20-unit grid with the viewBox at
// 0.835, one translating group, a circle of four cubic curves and, inside a
// plain group, a check mark.
const std::string kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0.835 0.835 20 20\">\r\n"
    "  <g transform=\"translate(0.83 0.83)\">\r\n"
    "    <path d=\"M18.33 10C18.33 14.6 14.6 18.33 10 18.33C5.4 18.33 1.67 14.6 1.67 10C1.67 5.4 5.4 1.67 10 "
    "1.67C14.6 1.67 18.33 5.4 18.33 10Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
    "    <g>\r\n"
    "      <path d=\"M7.5 10L9.17 11.67L12.5 8.33\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
    "    </g>\r\n"
    "  </g>\r\n"
    "</svg>";

// The circle and the check mark inside the plain inner group both come out as one flat list of
// subpaths, in document order, with the outer group's translation already added to every
// coordinate.
TEST(Svg, ParsesTheIconSubset) {
    auto doc = parse_svg(kIcon);
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    const SvgDocument& d = doc.value();
    // The viewBox is kept exactly as written; the group's translation is applied to path points,
    // not to the box.
    EXPECT_EQ(d.view_box, (Rect{0.835f, 0.835f, 20, 20}));
    ASSERT_EQ(d.subpaths.size(), 2u);
    const SvgSubpath& circle = d.subpaths[0];
    EXPECT_TRUE(circle.closed);
    EXPECT_FLOAT_EQ(circle.stroke_width, 1.67f);
    // 18.33 + 0.83 = 19.16: the start point carries the translate(0.83 0.83) offset.
    EXPECT_FLOAT_EQ(circle.start.x, 18.33f + 0.83f);  // the group's translation applied
    EXPECT_FLOAT_EQ(circle.start.y, 10 + 0.83f);
    // Four C commands give four cubic segments; the closing Z only sets closed and adds no segment
    // of its own.
    ASSERT_EQ(circle.segments.size(), 4u);
    for (const SvgSegment& s : circle.segments) EXPECT_TRUE(s.cubic);
    const SvgSubpath& check = d.subpaths[1];
    EXPECT_FALSE(check.closed);
    ASSERT_EQ(check.segments.size(), 2u);
    EXPECT_FALSE(check.segments[0].cubic);
    // The check mark's last point, 12.5 + 0.83 = 13.33, again includes the translation.
    EXPECT_FLOAT_EQ(check.segments[1].to.x, 12.5f + 0.83f);
}

TEST(Svg, NumberForms) {
    // Implicit repetition, commas, signs, exponents and compact forms.
    std::string doc =
        "<svg viewBox='0 0 24 24'><g transform='translate(1,1)'>"
        "<path d='M1,2 3 4L5-6.5.5.25 1e1 2E-1C1 1 2 2 3 3 4 4 5 5 6 6Z M+1 1'/></g></svg>";
    // Traced with translate(1,1): "M1,2" starts at (2,3); "3 4" is an implicit L to (4,5); "5-6.5"
    // gives (6,-5.5); ".5.25" splits into 0.5 and 0.25, giving (1.5,1.25); "1e1 2E-1" gives
    // (11,1.2). Then two C triples make six segments, Z closes the first subpath, and "M+1 1"
    // starts the second at (2,2).
    auto r = parse_svg(doc);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    const auto& sp = r.value().subpaths;
    ASSERT_EQ(sp.size(), 2u);
    ASSERT_EQ(sp[0].segments.size(), 6u);
    EXPECT_EQ(sp[0].segments[0].to, (Point{4, 5}));       // implicit L after M
    EXPECT_EQ(sp[0].segments[1].to, (Point{6, -5.5f}));
    EXPECT_EQ(sp[0].segments[2].to, (Point{1.5f, 1.25f})); // ".5.25"
    EXPECT_EQ(sp[0].segments[3].to, (Point{11, 1.2f}));
    EXPECT_TRUE(sp[0].segments[5].cubic);                  // implicit repetition of C
    // The second C triple ends at 6,6, which becomes (7,7) after the translation.
    EXPECT_EQ(sp[0].segments[5].to, (Point{7, 7}));
    EXPECT_EQ(sp[1].start, (Point{2, 2}));
    // With no stroke-width attribute the width is 1.
    EXPECT_FLOAT_EQ(sp[0].stroke_width, 1);  // the SVG default
}

// Every case must fail. SvgUnsupported marks well-formed input that uses something outside the
// drawn subset; SvgSyntax marks malformed input. The reported offset must point inside the
// document or at its end.
TEST(Svg, RejectsWhatItDoesNotDraw) {
    // Builds the only accepted outer shape: an svg root with a viewBox holding exactly one group
    // with a translate. Only the content inside that group changes from case to case.
    auto wrap = [](const std::string& inside) {
        return "<svg viewBox=\"0 0 20 20\"><g transform=\"translate(1 1)\">" + inside + "</g></svg>";
    };
    // Closes the d attribute and sets fill to none, so in these cases only the path data can cause
    // the rejection.
    const std::string path_tail = "\" fill=\"none\"/>";
    using K = UiError::Kind;
    struct Case {
        const char* name;
        std::string doc;
        K kind;
    };
    // The accepted path commands are the absolute M, L, C and Z seen in the other tests. Lowercase
    // (relative), A and H are reported as unsupported rather than malformed. A viewBox whose size
    // is positive but too small to be scaled into a pixel box counts as a syntax error.
    const Case cases[] = {
        {"relative command", wrap("<path d=\"m1 1l2 2" + path_tail), K::SvgUnsupported},
        {"arc", wrap("<path d=\"M1 1A2 2 0 0 1 3 3" + path_tail), K::SvgUnsupported},
        {"horizontal line", wrap("<path d=\"M1 1H5" + path_tail), K::SvgUnsupported},
        {"filled path", wrap("<path d=\"M1 1L2 2\" fill=\"#000\"/>"), K::SvgUnsupported},
        {"square caps", wrap("<path d=\"M1 1L2 2\" stroke-linecap=\"butt\"/>"), K::SvgUnsupported},
        {"circle", wrap("<circle cx=\"1\" cy=\"1\" r=\"1\"/>"), K::SvgUnsupported},
        {"group with a transform", wrap("<g transform=\"rotate(9)\"><path d=\"M1 1L2 2\"/></g>"),
         K::SvgUnsupported},
        {"groups three deep", wrap("<g><g><path d=\"M1 1L2 2\"/></g></g>"), K::SvgUnsupported},
        {"text content", wrap("hello"), K::SvgUnsupported},
        {"scale", "<svg viewBox=\"0 0 20 20\"><g transform=\"scale(2)\"></g></svg>", K::SvgUnsupported},
        {"no viewBox", "<svg width=\"20\"><g transform=\"translate(1 1)\"></g></svg>", K::SvgUnsupported},
        {"path outside the group", "<svg viewBox=\"0 0 20 20\"><path d=\"M1 1\"/></svg>", K::SvgUnsupported},
        {"two groups", "<svg viewBox=\"0 0 20 20\"><g transform=\"translate(1)\"/><g transform=\"translate(1)\"/></svg>",
         K::SvgUnsupported},
        {"not svg", "<html/>", K::SvgUnsupported},
        {"empty", "", K::SvgSyntax},
        {"unterminated tag", "<svg viewBox=\"0 0 20 20\"", K::SvgSyntax},
        {"unterminated value", "<svg viewBox=\"0 0 20 20><g/></svg>", K::SvgSyntax},
        {"bad viewBox", "<svg viewBox=\"0 0 20\"><g transform=\"translate(1 1)\"/></svg>", K::SvgSyntax},
        {"empty viewBox", "<svg viewBox=\"0 0 0 20\"><g transform=\"translate(1 1)\"/></svg>", K::SvgSyntax},
        // Positive, but one unit per pixel is already past the largest float.
        {"viewBox too narrow to scale", "<svg viewBox=\"0 0 1e-40 20\"><g transform=\"translate(1 1)\"/></svg>",
         K::SvgSyntax},
        {"viewBox too low to scale", "<svg viewBox=\"0 0 20 1e-40\"><g transform=\"translate(1 1)\"/></svg>",
         K::SvgSyntax},
        {"coordinate missing", wrap("<path d=\"M1 1L2" + path_tail), K::SvgSyntax},
        {"no M first", wrap("<path d=\"L1 1" + path_tail), K::SvgSyntax},
        {"number after Z", wrap("<path d=\"M1 1L2 2Z 3 3" + path_tail), K::SvgSyntax},
        {"infinite number", wrap("<path d=\"M1e999 1" + path_tail), K::SvgSyntax},
        {"mismatched end tag", wrap("<g></svg>"), K::SvgSyntax},
        {"content after the root", wrap("") + "<svg/>", K::SvgSyntax},
        {"duplicate attribute", wrap("<path d=\"M1 1\" d=\"M2 2\"/>"), K::SvgSyntax},
    };
    for (const Case& c : cases) {
        auto r = parse_svg(c.doc);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().display();
        // For the empty document this allows only offset 0, so a parser that reports a position
        // past the end is caught.
        EXPECT_LE(r.error().offset, c.doc.size()) << c.name;
    }
}

// Each size is drawn into a box at (100, 50). The scale is size / 20 because the viewBox is 20
// units across; for example, 36 / 20 = 1.8 gives a stroke of 1.67 × 1.8 ≈ 3.006 pixels.
TEST(Svg, CurvesBecomeSeveralChordsCloseToTheCurveAndInsideTheBox) {
    auto doc = parse_svg(kIcon);
    ASSERT_TRUE(doc.has_value());
    for (float size : {14.0f, 36.0f, 56.0f}) {
        Rect dest{100, 50, size, size};
        float scale = size / 20;
        std::vector<Polyline> lines = flatten_svg(doc.value(), dest);
        ASSERT_EQ(lines.size(), 2u);
        const Polyline& circle = lines[0];
        EXPECT_TRUE(circle.closed);
        EXPECT_FLOAT_EQ(circle.stroke_width, 1.67f * scale);
        // Four quarter circles, each more than one chord.
        EXPECT_GT(circle.points.size(), 4u * 3u) << size;
        // Circle of radius 8.33 around (10, 10) + translation, in the viewBox.
        Point c{dest.x + (10 + 0.83f - 0.835f) * scale, dest.y + (10 + 0.83f - 0.835f) * scale};
        float r = 8.33f * scale;
        for (std::size_t k = 0; k < circle.points.size(); ++k) {
            Point p = circle.points[k];
            EXPECT_TRUE(dest.contains(p)) << size;
            // Every chord end lies on the circle, within 1 % of a unit at the current scale.
            EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), r, 0.01f * scale) << size;
            if (k + 1 < circle.points.size()) {
                Point q = circle.points[k + 1];
                Point mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
                // The chord's middle stays within the tolerance of the curve.
                EXPECT_GT(std::hypot(mid.x - c.x, mid.y - c.y), r - kFlattenTolerance - 0.01f * scale) << size;
            }
        }
        // Lines stay lines: start and two points.
        EXPECT_EQ(lines[1].points.size(), 3u);
        // The check mark's points must also stay inside the destination box.
        for (Point p : lines[1].points) EXPECT_TRUE(dest.contains(p));
    }
    // A non-square box: the drawing is centred, not stretched.
    std::vector<Polyline> wide = flatten_svg(doc.value(), Rect{0, 0, 40, 20});
    for (Point p : wide[0].points) {
        EXPECT_GE(p.x, 10 - 0.01f);
        EXPECT_LE(p.x, 30 + 0.01f);
    }
    // A box of zero width yields no polylines at all.
    EXPECT_TRUE(flatten_svg(doc.value(), Rect{0, 0, 0, 10}).empty());
}

// A tiny box that parses gives no points at all where fitting it into the
// drawn size overflows, and finite points where it does not.
TEST(Svg, BoxTooSmallForTheDrawnSizeDrawsNothing) {
    // The box is 1e-37 units wide. Fitting it into 100 pixels needs a scale of 1e39, which is
    // above the largest float (about 3.4e38), so nothing is drawn. Fitting it into 1 pixel needs
    // 1e37, which is finite, so the points land within 0..1.
    auto doc = parse_svg("<svg viewBox=\"0 0 1e-37 1e-37\"><g transform=\"translate(0 0)\">"
                         "<path d=\"M0 0L1e-37 1e-37\" stroke-width=\"1e-38\"/></g></svg>");
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    EXPECT_TRUE(flatten_svg(doc.value(), Rect{0, 0, 100, 100}).empty());
    std::vector<Polyline> small = flatten_svg(doc.value(), Rect{0, 0, 1, 1});
    ASSERT_EQ(small.size(), 1u);
    for (Point p : small[0].points) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_TRUE(Rect({-0.01f, -0.01f, 1.02f, 1.02f}).contains(p)) << p.x << ", " << p.y;
    }
}

// The counter records every call to the source. Four distinct paths over two rounds giving exactly
// four loads means the second round is served from the cache, including the missing, malformed and
// failing paths.
TEST(Svg, CacheLoadsOnceAndRemembersFailures) {
    int loads = 0;
    SvgCache cache;
    cache.source.load = [&](std::string_view path) -> Result<std::optional<SharedString>, UiError> {
        ++loads;
        // from_static refers to kIcon without copying, so the test's constant must live as long as
        // the cache does.
        if (path == "icons/ok.svg") return std::optional<SharedString>(SharedString::from_static(kIcon));
        // A root with no viewBox fails to parse; that parse error reaches the caller tagged with
        // the icon's path.
        if (path == "icons/bad.svg") return std::optional<SharedString>(SharedString("<svg>"));
        if (path == "icons/error.svg") {
            UiError e;
            e.kind = UiError::Kind::Asset;
            e.detail = "disk on fire";
            return fail(e);
        }
        // An empty optional means the asset does not exist; load_svg turns it into AssetMissing
        // carrying the path.
        return std::optional<SharedString>();
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(load_svg(cache, "icons/ok.svg").has_value());
        auto missing = load_svg(cache, "icons/none.svg");
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().kind, UiError::Kind::AssetMissing);
        EXPECT_EQ(missing.error().path, "icons/none.svg");
        auto bad = load_svg(cache, "icons/bad.svg");
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().path, "icons/bad.svg");
        auto error = load_svg(cache, "icons/error.svg");
        ASSERT_FALSE(error.has_value());
        EXPECT_EQ(error.error().kind, UiError::Kind::Asset);
        // The displayed text combines the path and the source's detail.
        EXPECT_EQ(error.error().display(), "Не удалось прочитать ресурс «icons/error.svg»: disk on fire");
    }
    EXPECT_EQ(loads, 4);
}

// Icons are stroked in the text colour they inherit. The first icon takes the container's accent
// colour, the second overrides it with its own, and the missing icon draws nothing but still takes
// up its layout slot.
TEST(Svg, PaintStrokesIconsInTheirTextColour) {
    SvgCache cache;
    cache.source.load = [&](std::string_view path) -> Result<std::optional<SharedString>, UiError> {
        if (path == "icons/ok.svg") return std::optional<SharedString>(SharedString::from_static(kIcon));
        return std::optional<SharedString>();
    };
    const Color accent = rgb(0x3CC8E6), on_accent = rgb(0x062129);
    Element tree = div().w(200).h(100).flex().text_color(accent)
                       .child(svg("icons/ok.svg").size(14).flex_none())
                       .child(svg("icons/ok.svg").size(36).flex_none().text_color(on_accent))
                       .child(svg("icons/missing.svg").id("missing").size(20).flex_none());
    TextMeasurer measurer = fixed_width_measurer();
    Layout l = layout(tree, {200, 100}, measurer);
    DrawList list = paint(l, InteractionState{}, &cache);
    // Four commands: the circle and the check mark of each of the two found icons.
    ASSERT_EQ(list.size(), 4u);  // two polylines per icon; the missing icon draws nothing
    EXPECT_EQ(std::get<DrawPolyline>(list[0]).color, accent);
    EXPECT_EQ(std::get<DrawPolyline>(list[2]).color, on_accent);
    // list[3] is the 36-pixel icon's check mark, so its stroke is 1.67 × 36 / 20 = 3.006.
    EXPECT_FLOAT_EQ(std::get<DrawPolyline>(list[3]).line.stroke_width, 1.67f * 36 / 20);
    // The row places 14 + 36 = 50 pixels before the missing icon, so it sits at x 50 with its
    // 20×20 size.
    EXPECT_EQ(find_node(l, "missing")->rect, (Rect{50, 0, 20, 20}));  // keeps its place
}

}  // namespace
}  // namespace velmora::ui
