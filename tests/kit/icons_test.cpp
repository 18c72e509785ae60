/*
 * Checks the icon catalogue from every side: enum order and names, asset-path lookup through
 * IconAssets, the exact text of each SVG document, parsing and flattening through the ui SVG code,
 * the icon element builder and the licence text. Most tests walk every index from 0 to kIconCount,
 * so each icon is covered. grid_of and nested hold per-icon expectations that the layout and parse
 * tests share. The load and list tests compare data pointers as well as text, so a document must
 * come back as a view into icon_document's storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "kit/icons.h"
#include "kit/theme.h"
#include "kit_test_support.h"
#include "ui/layout.h"
#include "ui/svg.h"

namespace velmora::kit {
namespace {

// Valid only for i below kIconCount; every loop here keeps to that bound.
Icon icon_at(std::size_t i) { return static_cast<Icon>(i); }

// Copies each view into std::string so whole vectors compare with EXPECT_EQ and print readably on
// failure.
std::vector<std::string> strings(const std::vector<ui::SharedString>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.emplace_back(s.view());
    return out;
}

TEST(IconNames, OrderedByNameWithCamelCaseVariants) {
    EXPECT_EQ(icon_name(Icon::Activity), "activity");
    EXPECT_EQ(icon_name(Icon::X), "x");
    // Pins a few enum values. X at 47 is the highest value checked, and the list test below
    // expects "icons/x.svg" last in icon order.
    EXPECT_EQ(static_cast<int>(Icon::Mic), 23);
    EXPECT_EQ(static_cast<int>(Icon::MicOff), 24);
    EXPECT_EQ(static_cast<int>(Icon::Trash2), 38);
    EXPECT_EQ(static_cast<int>(Icon::X), 47);
    static_assert(sizeof(Icon) == 1);
    for (std::size_t i = 0; i < kIconCount; ++i) {
        const std::string_view name = icon_name(icon_at(i));
        if (i > 0) {
            // Strictly increasing, so a duplicate name fails as well as a misplaced one; "mic"
            // sorts before "mic-off" because it is a prefix of it.
            EXPECT_LT(icon_name(icon_at(i - 1)), name) << "byte order";
        }
        // The variant name is the name in upper camel case.
        std::string camel;
        // Trace: "volume-2" gives 'V', then "olume"; the hyphen sets up, but '2' is not a-z, so it
        // stays and the result is "Volume2"; "triangle-alert" gives "TriangleAlert".
        bool up = true;
        for (char c : name) {
            if (c == '-') {
                up = true;
                continue;
            }
            camel += up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            up = false;
        }
        EXPECT_EQ(icon_variant_name(icon_at(i)), camel);
        // Each asset path is the name with the fixed "icons/" prefix and ".svg" suffix.
        EXPECT_EQ(icon_asset_path(icon_at(i)), "icons/" + std::string(name) + ".svg");
    }
    EXPECT_EQ(icon_variant_name(Icon::ArrowLeft), "ArrowLeft");
    EXPECT_EQ(icon_variant_name(Icon::Trash2), "Trash2");
    EXPECT_EQ(icon_variant_name(Icon::X), "X");
}

// Only a byte-exact asset path yields a document; every other string yields an empty optional,
// never an error.
TEST(IconAssets, LoadLendsExactMatchesOnly) {
    struct Row {
        const char* path;
        int icon;  // -1: no data
    };
    // Near misses differ by case, a trailing space, a missing extension, a leading slash, a
    // backslash, a bare prefix, an empty string or a length no real path has.
    const Row rows[] = {
        {"icons/x.svg", 47},
        {"icons/users.svg", 43},
        {"icons/volume-2.svg", 44},
        {"icons/activity.svg", 0},
        {"icons/triangle-alert.svg", 39},
        {"icons/mic.svg", 23},
        {"icons/mic-off.svg", 24},
        {"icons/X.svg", -1},
        {"icons/x.svg ", -1},
        {"icons/x", -1},
        {"/icons/x.svg", -1},
        {"icons\\x.svg", -1},
        {"icons/", -1},
        {"", -1},
        {"icons/mic.sv", -1},            // 12 bytes: no path has that length
        {"icons/triangle-alert.svgx", -1},  // 25 bytes
        {"icons/triangle-alerts.sv", -1},   // 24 bytes, not a path
        {"fonts/DejaVuSans.ttf", -1},
        {"", -1},  // replaced below by a long path
    };
    // Stands in for the last row's empty path, to try a length far beyond any asset path.
    const std::string long_path(1000, 'a');
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        const Row& r = rows[n];
        const std::string_view path = n + 1 == std::size(rows) ? std::string_view(long_path) : r.path;
        // Only the first 40 bytes are traced, so the 1000-byte path does not flood the output.
        SCOPED_TRACE(path.substr(0, 40));
        const auto loaded = IconAssets::load(path);
        // The outer result is the error channel; the inner optional says whether the path names an
        // asset.
        ASSERT_TRUE(loaded.has_value()) << "never an error";
        if (r.icon < 0) {
            EXPECT_FALSE(loaded.value().has_value());
            continue;
        }
        ASSERT_TRUE(loaded.value().has_value());
        const std::string_view doc = loaded.value()->view();
        // Equal data pointers show the view points into the icon's own static document rather than
        // into a copy.
        EXPECT_EQ(doc.data(), icon_document(icon_at(r.icon)).data()) << "lent, not copied";
        EXPECT_EQ(doc.size(), icon_document(icon_at(r.icon)).size());
    }
    // Every path loads its own document.
    for (std::size_t i = 0; i < kIconCount; ++i) {
        const auto loaded = IconAssets::load(icon_asset_path(icon_at(i)));
        ASSERT_TRUE(loaded.value().has_value());
        EXPECT_EQ(loaded.value()->data(), icon_document(icon_at(i)).data()) << icon_name(icon_at(i));
    }
    // The three samples cover the 20, 24 and 32 unit grids that grid_of assigns.
    const std::string_view x = IconAssets::load("icons/x.svg").value()->view();
    EXPECT_NE(x.find("width=\"20\""), std::string_view::npos);
    EXPECT_NE(IconAssets::load("icons/users.svg").value()->view().find("width=\"24\""), std::string_view::npos);
    EXPECT_NE(IconAssets::load("icons/volume-2.svg").value()->view().find("width=\"32\""), std::string_view::npos);
}

// list returns every asset path that starts with the prefix, in enum order rather than length
// order.
TEST(IconAssets, ListByPrefixInIconOrder) {
    const auto all = strings(IconAssets::list("").value());
    ASSERT_EQ(all.size(), kIconCount);
    EXPECT_EQ(all.front(), "icons/activity.svg");
    EXPECT_EQ(all.back(), "icons/x.svg");
    // "icons/mic" matches both mic (23) and mic-off (24), and they come back in that order.
    EXPECT_EQ(strings(IconAssets::list("icons/mic").value()),
              (std::vector<std::string>{"icons/mic.svg", "icons/mic-off.svg"}));
    EXPECT_EQ(strings(IconAssets::list("icons/user").value()),
              (std::vector<std::string>{"icons/user-plus.svg", "icons/user-round.svg", "icons/user-x.svg",
                                        "icons/users.svg"}));
    EXPECT_TRUE(IconAssets::list("fonts/").value().empty());
    // The prefix is one byte longer than "icons/x.svg", so even that path cannot match.
    EXPECT_TRUE(IconAssets::list("icons/x.svg.").value().empty()) << "a path shorter than the prefix never matches";
    EXPECT_EQ(strings(IconAssets::list("icons/x.svg").value()), (std::vector<std::string>{"icons/x.svg"}));
    EXPECT_EQ(IconAssets::list("icons/").value().size(), kIconCount);

    // The framework's table answers the same.
    const ui::AssetSource source = IconAssets::source();
    EXPECT_EQ(source.load("icons/x.svg").value()->data(), icon_document(Icon::X).data());
    EXPECT_EQ(source.list("icons/mic").value().size(), 2u);
}

// users and user-plus use a 24-unit grid, refresh-cw and volume-2 a 32-unit grid, and all other
// icons 20.
int grid_of(std::string_view name) {
    if (name == "user-plus" || name == "users") return 24;
    if (name == "refresh-cw" || name == "volume-2") return 32;
    return 20;
}

// These icons wrap their paths in an extra "<g>" level, which moves the path lines to a six-space
// indent.
bool nested(std::string_view name) {
    const char* names[] = {"crown", "laptop", "package", "pencil", "send", "ticket", "volume-2", "volume-x"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

TEST(IconDocuments, ExactLayout) {
    // number allows a sign and up to two decimals; separators splits path data on command letters
    // and spaces; path_data requires a leading M and a space before each later command.
    const std::regex number(R"(-?\d+(\.\d{1,2})?)");
    const std::regex separators(R"([MLCZ ]+)");
    const std::regex path_data(R"(M[-\d. ]+( [MLCZ][-\d. ]*)*)");
    for (std::size_t i = 0; i < kIconCount; ++i) {
        const std::string name(icon_name(icon_at(i)));
        SCOPED_TRACE(name);
        const std::string doc(icon_document(icon_at(i)));
        ASSERT_FALSE(doc.empty());
        EXPECT_NE(doc.back(), '\n') << "no line end after the last line";
        // CR LF everywhere: no bare LF or CR.
        for (std::size_t k = 0; k < doc.size(); ++k) {
            if (doc[k] == '\n') {
                EXPECT_TRUE(k > 0 && doc[k - 1] == '\r');
            }
            if (doc[k] == '\r') {
                EXPECT_TRUE(k + 1 < doc.size() && doc[k + 1] == '\n');
            }
        }
        std::vector<std::string> lines;
        // Splits on CR LF. The document has no final line end, so the last piece is "</svg>" and
        // no empty piece follows it.
        for (std::size_t start = 0;;) {
            const std::size_t end = doc.find("\r\n", start);
            lines.push_back(doc.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        const int w = grid_of(name);
        // The stroke is 2·w/24 rounded (20 gives 1.67), the view-box origin is half the stroke
        // (0.835), and the translate is that half rounded to two decimals (0.83).
        const char* origin = w == 20 ? "0.835" : w == 24 ? "1.000" : "1.335";
        const char* translate = w == 20 ? "0.83" : w == 24 ? "1" : "1.33";
        const char* stroke = w == 20 ? "1.67" : w == 24 ? "2" : "2.67";
        const std::string ws = std::to_string(w);
        // Five lines is the minimum: svg, g, one path, closing g, closing svg.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + ws +
                                "\" viewBox=\"" + origin + " " + origin + " " + ws + " " + ws + "\">");
        EXPECT_EQ(lines[1], std::string("  <g transform=\"translate(") + translate + " " + translate + ")\">");
        EXPECT_EQ(lines[lines.size() - 2], "  </g>");
        EXPECT_EQ(lines.back(), "</svg>");
        // The path lines lie in [first, last): the opening two lines and the closing two are
        // excluded.
        std::size_t first = 2, last = lines.size() - 2;
        std::string indent = "    ";
        if (nested(name)) {
            EXPECT_EQ(lines[2], "    <g>");
            EXPECT_EQ(lines[last - 1], "    </g>");
            // For a nested icon the inner g pair narrows the range by one line at each end.
            ++first, --last, indent = "      ";
        }
        ASSERT_LT(first, last) << "at least one path";
        const std::string tail = std::string("\" fill=\"none\" stroke=\"#000000\" stroke-width=\"") + stroke +
                                 "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
        for (std::size_t k = first; k < last; ++k) {
            const std::string& line = lines[k];
            const std::string head = indent + "<path d=\"";
            ASSERT_EQ(line.substr(0, head.size()), head) << line;
            // Strictly greater, so the d attribute between head and tail is never empty.
            ASSERT_GT(line.size(), head.size() + tail.size());
            ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
            const std::string d = line.substr(head.size(), line.size() - head.size() - tail.size());
            EXPECT_TRUE(std::regex_match(d, path_data)) << d;
            // With index -1 the iterator yields the text between separators; adjacent separators
            // such as " L " give empty pieces, which are skipped.
            for (std::sregex_token_iterator it(d.begin(), d.end(), separators, -1), end; it != end;
                 ++it) {
                if (it->length() > 0) {
                    EXPECT_TRUE(std::regex_match(it->str(), number)) << it->str();
                }
            }
        }
    }
}

// Lucide coordinates scaled by 20/24: 18 becomes 15 and 6 becomes 5, and the relative "m6 6 12 12"
// is written out as absolute "M5 5 L15 15".
TEST(IconDocuments, KnownGeometry) {
    // Lucide's x ("M18 6 6 18", "m6 6 12 12") on the 20-unit grid.
    EXPECT_EQ(icon_document(Icon::X),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0.835 0.835 20 20\">\r\n"
              "  <g transform=\"translate(0.83 0.83)\">\r\n"
              "    <path d=\"M15 5 L5 15\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
              "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
              "    <path d=\"M5 5 L15 15\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
              "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
              "  </g>\r\n"
              "</svg>");
}

// Each document must parse, report its grid as the view box, and flatten to points on or inside
// that box.
TEST(IconDocuments, ParseAndStayInsideTheirViewBox) {
    for (std::size_t i = 0; i < kIconCount; ++i) {
        SCOPED_TRACE(icon_name(icon_at(i)));
        const auto doc = ui::parse_svg(icon_document(icon_at(i)));
        ASSERT_TRUE(doc.has_value()) << doc.error().display() << " at " << doc.error().offset << ": "
                                     << doc.error().detail;
        const ui::SvgDocument& svg = doc.value();
        const float w = static_cast<float>(grid_of(icon_name(icon_at(i))));
        // Exact float comparison holds because the grid sizes are small integers.
        EXPECT_EQ(svg.view_box.width, w);
        EXPECT_EQ(svg.view_box.height, w);
        ASSERT_FALSE(svg.subpaths.empty());
        // The stroke width is read from the first subpath only, against the same 1.67, 2 and 2.67
        // values the text test expects.
        EXPECT_FLOAT_EQ(svg.subpaths[0].stroke_width, w == 20 ? 1.67f : w == 24 ? 2.0f : 2.67f);
        // Flattened onto the view box itself, so points stay in user units.
        const auto lines = ui::flatten_svg(svg, svg.view_box);
        ASSERT_FALSE(lines.empty());
        // The bounds are inclusive, so points on the box edge pass.
        for (const ui::Polyline& line : lines) {
            for (const ui::Point& p : line.points) {
                EXPECT_GE(p.x, svg.view_box.x);
                EXPECT_GE(p.y, svg.view_box.y);
                EXPECT_LE(p.x, svg.view_box.right());
                EXPECT_LE(p.y, svg.view_box.bottom());
            }
        }
    }
}

// icon() builds a fixed-size Svg element that names the asset path and carries the colour as its
// text colour, with no id, margin or cursor.
TEST(IconBuilder, SizedSvgInItsColour) {
    const ui::Element e = icon(Icon::Activity, 14, ACCENT_SOFT);
    EXPECT_EQ(e.kind, ui::ElementKind::Svg);
    EXPECT_EQ(e.content.view(), "icons/activity.svg");
    EXPECT_EQ(e.style.width, ui::Length(14));
    EXPECT_EQ(e.style.height, ui::Length(14));
    // Zero grow, zero shrink and an auto basis keep the element at exactly its size inside flex
    // rows.
    EXPECT_EQ(e.style.flex_grow, 0);
    EXPECT_EQ(e.style.flex_shrink, 0);
    EXPECT_TRUE(e.style.flex_basis.is_auto());
    EXPECT_EQ(e.style.text.color, ACCENT_SOFT);
    EXPECT_TRUE(e.element_id.empty());
    EXPECT_EQ(e.style.margin, ui::Edges{});
    EXPECT_EQ(e.style.cursor, ui::Cursor::Default);

    // Keeps its size in a crowded row.
    ui::Element row = ui::div().flex().flex_row().w(30);
    row.child(icon(Icon::Mic, 14, ACCENT).id("icon"));
    row.child(ui::div().w(100).h(10));
    // The fixed-width fake measurer keeps the layout independent of any font.
    const ui::Layout layout = ui::layout(row, {624, 428}, test::kFakeMeasurer);
    EXPECT_EQ(test::rect_of(layout, "icon").width, 14);
    EXPECT_EQ(test::rect_of(layout, "icon").height, 14);
}

// The licence text starts with a heading line, uses CR LF throughout and ends with a line end.
TEST(IconLicense, IscTextWithHeading) {
    const std::string_view text = icon_license_text();
    EXPECT_TRUE(text.starts_with("Значки — Lucide (https://lucide.dev), лицензия ISC:\r\n\r\nISC License\r\n\r\n"));
    EXPECT_TRUE(text.ends_with("OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.\r\n"));
    EXPECT_NE(text.find("Permission to use, copy, modify, and/or distribute this software for any\r\n"),
              std::string_view::npos);
    // Every LF must follow a CR.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            EXPECT_EQ(text[k - 1], '\r');
        }
    }
}

}  // namespace
}  // namespace velmora::kit
