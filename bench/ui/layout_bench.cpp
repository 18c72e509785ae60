// One frame of the progress screen (about 30 elements), as the window makes
// it on every animation frame while a job runs: build the tree, lay it out,
// paint the draw list. Text is measured by the fixed-width measurer, so the
// figures leave out the platform's text measurement.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ui/ui.h"

namespace velmora::ui {
namespace {

// Served by the loader in BM_BuildLayoutPaint as the content of icons/activity.svg, so painting
// parses a real icon without touching the file system.
const char kIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0.835 0.835 20 20\">\r\n"
    "  <g transform=\"translate(0.83 0.83)\">\r\n"
    "    <path d=\"M18.33 10L16.27 10C15.53 10 14.93 10.5 14.73 11.21L12.77 18.18C12.73 18.29 12.6 18.33 12.5 "
    "18.33C12.4 18.33 12.27 18.29 12.23 18.18L7.77 1.82C7.73 1.71 7.6 1.67 7.5 1.67C7.4 1.67 7.27 1.71 7.23 "
    "1.82L5.27 8.79C5.07 9.5 4.47 10 3.73 10L1.67 10\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.67\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\r\n"
    "  </g>\r\n"
    "</svg>";

// Puts the text style on a wrapping div with a single text child; whitespace_nowrap keeps the text
// on one line.
Element label(SharedString s, float size, float line, float weight, Color color) {
    return div().text_size(size).line_height(line).font_weight(weight).text_color(color).whitespace_nowrap()
        .child(text(std::move(s)));
}

// Used between the two labels of the status row and of the footer.
Element spacer() { return div().flex_1().min_w(0); }

// Builds a bar 32 high whose centred row holds the icon and name. The button group is absolute
// against the relative bar, at its top right and full height.
Element title_bar() {
    Element group = div().absolute().top(0).right(0).h_full().flex().flex_row().font_family("Segoe MDL2 Assets")
                        .text_size(10).text_color(rgb(0xA6B0C0));
    // Two window buttons, each 46 wide with hover and pressed patches. Both show the same glyph
    // string.
    const std::pair<const char*, WindowControl> rows[] = {{"minimize", WindowControl::Minimize},
                                                          {"close", WindowControl::Close}};
    for (const auto& [id, control] : rows) {
        group.child(div().id(id).window_control(control).block_pointer().flex().items_center().justify_center()
                        .w(46).h_full().hover(StylePatch{}.bg(rgb(0x2C3442)).color(rgb(0xE9EDF3)))
                        .pressed(StylePatch{}.bg(rgb(0x384255))).child(text("\xEE\xA4\xA1")));
    }
    return div().relative().flex_none().w_full().h(32)
        .bg(LinearGradient{90, {{rgb(0x0D1015), 0.06f}, {rgb(0x1A1F28), 0.52f}}})
        .window_control(WindowControl::Drag).flex().flex_row().items_center().justify_center().gap(6)
        .child(svg("icons/activity.svg").size(14).flex_none().text_color(rgb(0x3CC8E6)))
        .child(label("Velmora", 12, 16, 500, rgb(0xA6B0C0)))
        .child(std::move(group));
}

// x is the filled fraction. It sets both the percent label and the fill width, fraction(x), so the
// text and the bar always agree.
Element progress_screen(float x, const std::string& status) {
    char percent[16];
    // With x = 0.56f, 100 * x is about 56.0000002, and "%.0f%%" prints "56%". The 16-byte buffer
    // holds it with room to spare.
    std::snprintf(percent, sizeof percent, "%.0f%%", static_cast<double>(100 * x));
    Element column = div().flex().flex_col().flex_1().justify_center().items_center().gap(16)
        .child(svg("icons/activity.svg").size(56).flex_none().text_color(rgb(0x3CC8E6)))
        .child(label("Ещё совсем немного", 28, 36, 600, rgb(0xE9EDF3)))
        .child(div().flex().flex_col().w_full().gap(10).margin_top(16)
                   .child(div().flex().flex_row().w_full().items_center()
                              .child(label(SharedString(status), 12, 16, 400, rgb(0xA6B0C0)))
                              .child(spacer())
                              .child(label(SharedString(std::string(percent)), 12, 16, 500, rgb(0x3CC8E6))))
                   .child(div().relative().h(4).rounded(2).bg(rgb(0x384255)).overflow_hidden().w_full()
                              .child(div().absolute().left(0).top(0).h(4).rounded(2).w(fraction(x))
                                         .bg(rgb(0x3CC8E6)))));
    // flex_none with h(76) keeps the footer at a fixed height while the column above, flex_1,
    // takes the rest.
    Element footer = div().flex().flex_row().items_center().gap(12).h(76).flex_none()
                         .child(label("Velmora  0.1.5", 12, 16, 400, rgb(0x7F8A9D)))
                         .child(spacer())
                         .child(label("Не закрывайте окно до завершения", 12, 16, 400, rgb(0xA6B0C0)));
    // From top to bottom: the title bar, then a column padded 36 on each side holding the content,
    // a 1-high divider and the footer.
    return div().w_full().h_full().flex().flex_col().bg(rgb(0x1A1F28)).text_color(rgb(0xE9EDF3))
        .child(title_bar())
        .child(div().flex().flex_col().flex_1().padding_x(36)
                   .child(std::move(column))
                   .child(div().w_full().h(1).flex_none().bg(rgb(0x2F3746)))
                   .child(std::move(footer)));
}

// Shared by all three benchmarks, so each builds an identical tree and the figures can be compared
// stage by stage.
const std::string kStatus = "Загружаем Velmora   ·   37,2 из 55,6 МБ";

// Counts the element itself plus all its descendants, recursively. It feeds the elements counter.
std::size_t count(const Element& e) {
    std::size_t n = 1;
    for (const Element& c : e.children) n += count(c);
    return n;
}

// Times tree construction alone.
void BM_Build(benchmark::State& state) {
    for (auto _ : state) {
        Element tree = progress_screen(0.56f, kStatus);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_Build);

// Adds layout at 624×428. The measurer is made once, outside the loop, so its creation is not
// timed.
void BM_BuildLayout(benchmark::State& state) {
    TextMeasurer measurer = fixed_width_measurer();
    for (auto _ : state) {
        Element tree = progress_screen(0.56f, kStatus);
        Layout l = layout(tree, {624, 428}, measurer);
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_BuildLayout);

// The whole frame. Subtracting the timings of the two benchmarks above gives the cost of painting
// alone.
void BM_BuildLayoutPaint(benchmark::State& state) {
    TextMeasurer measurer = fixed_width_measurer();
    SvgCache svgs;
    // Returns kIcon for the one path both svg() calls use and an empty optional for any other
    // path. It never returns an error.
    svgs.source.load = [](std::string_view path) -> Result<std::optional<SharedString>, UiError> {
        if (path == "icons/activity.svg") return std::optional<SharedString>(SharedString(kIcon));
        return std::optional<SharedString>();
    };
    // Default-constructed and never changed, so every iteration paints the same interaction state.
    InteractionState interaction;
    std::size_t elements = 0;
    std::size_t commands = 0;
    for (auto _ : state) {
        Element tree = progress_screen(0.56f, kStatus);
        Layout l = layout(tree, {624, 428}, measurer);
        DrawList list = paint(l, interaction, &svgs);
        elements = count(tree);
        commands = list.size();
        benchmark::DoNotOptimize(list);
    }
    // Values from the last iteration; the tree is the same on every iteration, so so are these.
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_BuildLayoutPaint);

}  // namespace
}  // namespace velmora::ui
