/*
 * Tests the setup window's screens by rendering them through the test Harness and laying out the
 * tree in a 624 × 428 window with a fixed-width text measurer. Helpers walk the element tree for
 * texts and icons and find the footer by its position. A click is simulated by pressing and
 * releasing the pointer at a node's centre and calling the click listener for the resulting id, as
 * the window does. Cases cover each stage's title, footer buttons and frame geometry, every body
 * text and icon, the consent checkbox and keyboard focus rings, and the progress headlines. They
 * also cover the percent text, which must match a reference built on std::to_chars for every float
 * tried.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kit/components.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "setup/screens.h"
#include "setup/setup.h"
#include "setup_support.h"
#include "ui/draw_list.h"
#include "ui/interaction.h"
#include "ui/layout.h"
#include "ui/text_measurer.h"

namespace velmora::setup {
namespace {

using test::Harness;

const ui::Size kWindow{624, 428};

// Depth-first, with each parent before its children, so texts come out in document order.
void collect_texts(const ui::Element& e, std::vector<std::string>& out) {
    if (e.kind == ui::ElementKind::Text) out.emplace_back(e.content.view());
    for (const auto& c : e.children) collect_texts(c, out);
}

std::vector<std::string> texts(const ui::Element& e) {
    std::vector<std::string> out;
    collect_texts(e, out);
    return out;
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
    for (const auto& t : v)
        if (t == s) return true;
    return false;
}

// The footer: the last child of the body (root → [title bar, body]).
const ui::Element& footer_of(const ui::Element& root) { return root.children.at(1).children.at(2); }

// Ids of the footer items after the version caption and the spacer.
std::vector<std::string> footer_ids(const ui::Element& root) {
    std::vector<std::string> ids;
    const auto& f = footer_of(root);
    // Starts at index 2 to skip the version caption and the spacer. On the progress stage the one
    // remaining item has no id, which gives {""}.
    for (std::size_t i = 2; i < f.children.size(); ++i) ids.emplace_back(f.children[i].element_id.view());
    return ids;
}

// Kept behind a unique_ptr by render, so the tree never moves after layout. The layout nodes point
// at the tree's elements.
struct Frame {
    ui::Element tree;
    ui::Layout layout;
};

// Renders and lays the tree out; the layout points into frame.tree.
std::unique_ptr<Frame> render(Harness& h) {
    auto frame = std::make_unique<Frame>();
    frame->tree = h.setup().render(h.window);
    // The tree is stored first and laid out in place. Laying out a temporary would leave the
    // layout's pointers dangling.
    frame->layout = ui::layout(frame->tree, kWindow, ui::fixed_width_measurer());
    return frame;
}

// Clicks at the centre of the node whose text is `label`, as the window does.
void click_text(Harness& h, const Frame& f, std::string_view label) {
    for (const auto& node : f.layout.nodes) {
        if (node.element->kind != ui::ElementKind::Text || node.element->content.view() != label) continue;
        ui::Point p{node.rect.x + node.rect.width / 2, node.rect.y + node.rect.height / 2};
        ui::InteractionState state;
        ui::pointer_down(state, f.layout, p);
        auto click = ui::pointer_up(state, f.layout, p);
        // When there is no click, or no listener for its id, nothing happens. The disabled install
        // button is tested this way.
        if (!click) return;
        // The listener receives the click and the harness window, as the real window would pass
        // them.
        if (auto* listener = ui::find_click_listener(f.layout, click->id.view())) (*listener)(*click, h.window);
        return;
    }
    // Reached only when no text node carries the label.
    ADD_FAILURE() << "no text " << label;
}

TEST(Screens, FrameAndFooterOfEveryScreen) {
    struct Case {
        bool uninstall;
        SetupStage stage;
        bool consent;
        std::string title;
        std::vector<std::string> footer;
    };
    const std::vector<Case> cases = {
        {false, SetupStage::Welcome, false, "Установить Velmora", {"next"}},
        {true, SetupStage::Welcome, false, "Удалить Velmora?", {"cancel", "remove"}},
        {false, SetupStage::Consent, false, "Параметры установки", {"back", "install"}},
        {false, SetupStage::Progress, false, "Начинаем установку", {""}},
        {true, SetupStage::Progress, false, "Удаляем Velmora", {""}},
        {false, SetupStage::Done, false, "Velmora установлен", {"finish", "open"}},
        {true, SetupStage::Done, false, "Velmora удалён", {"finish"}},
        {false, SetupStage::Failed, false, "Установка прервана", {"cancel", "retry"}},
        {true, SetupStage::Failed, false, "Не удалось удалить Velmora", {"cancel", "retry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Starts without a screenshot request, then sets the stage directly through mut() without
        // navigating to it.
        Harness h(StartOptions{c.uninstall, std::nullopt});
        h.mut().stage = c.stage;
        auto f = render(h);
        EXPECT_TRUE(contains(texts(f->tree), c.title));
        EXPECT_TRUE(contains(texts(f->tree), "Velmora  0.1.5"));
        EXPECT_EQ(footer_ids(f->tree), c.footer);
        // Title bar: minimise and close, no maximise.
        EXPECT_EQ(f->tree.children.size(), 2u);
        EXPECT_NE(ui::find_node(f->layout, "minimize"), nullptr);
        EXPECT_NE(ui::find_node(f->layout, "close"), nullptr);
        EXPECT_EQ(ui::find_node(f->layout, "maximize"), nullptr);
        // Footer 76 high at the bottom, body padded 36 on both sides.
        const ui::Rect& root = f->layout.nodes[0].rect;
        EXPECT_EQ(root.width, 624);
        EXPECT_EQ(root.height, 428);
        // The footer sits flush with the bottom edge: y + 76 = 428, x = 36 and width 624 − 2 × 36
        // = 552.
        for (const auto& node : f->layout.nodes)
            if (node.element == &footer_of(f->tree)) {
                EXPECT_EQ(node.rect.height, 76);
                EXPECT_EQ(node.rect.y + node.rect.height, 428);
                EXPECT_EQ(node.rect.x, 36);
                EXPECT_EQ(node.rect.width, 624 - 72);
            }
        // "Далее" and "Установить" are 136 wide; the other buttons fit their label.
        for (const char* wide : {"next", "install"}) {
            // find_node returns null on screens without these buttons, so only the buttons present
            // are checked.
            if (const ui::LayoutNode* node = ui::find_node(f->layout, wide)) {
                EXPECT_EQ(node->rect.width, 136) << wide;
            }
        }
        // Every wired button carries its listener (install only with consent).
        for (const auto& id : c.footer) {
            // The empty id is the progress placeholder. install gets a listener only after
            // consent, and consent is false in every case, so it is skipped.
            if (!id.empty() && id != "install") {
                EXPECT_NE(ui::find_click_listener(f->layout, id), nullptr) << id;
            }
        }
    }
}

void collect_icons(const ui::Element& e, std::vector<std::string>& out) {
    if (e.kind == ui::ElementKind::Svg) out.emplace_back(e.content.view());
    for (const auto& c : e.children) collect_icons(c, out);
}

// Every text and icon of the body (below the title bar), in document order,
// as the user reads them: subtitles with the no-break spaces of the
// typography rule, labels as they stand.
TEST(Screens, EveryTextAndIconOfEveryScreen) {
    struct Case {
        bool uninstall;
        SetupStage stage;
        std::string error;
        std::vector<std::string> texts;
        std::vector<kit::Icon> icons;
    };
    using kit::Icon;
    // The caption holds two spaces between its parts, exactly as rendered.
    const std::string caption = "Velmora  0.1.5";
    const std::vector<Case> cases = {
        {false, SetupStage::Welcome, "",
         {"Установить Velmora",
          "Голосовые комнаты для\u00A0общения с\u00A0друзьями. Установим приложение в\u00A0ваш профиль "
          "без\u00A0прав администратора.",
          caption, "Далее"},
         {Icon::Activity}},
        {true, SetupStage::Welcome, "",
         {"Удалить Velmora?",
          "Приложение и\u00A0ярлыки будут удалены с\u00A0этого компьютера. Настройки и\u00A0учётная запись "
          "сохранятся.",
          caption, "Отмена", "Удалить"},
         {Icon::Trash2}},
        {false, SetupStage::Consent, "",
         {"Параметры установки", "Установка только для вас", "%LOCALAPPDATA%\\Programs\\Velmora",
          "Подключение к интернету", "Для голосовой связи и получения подписанных обновлений.",
          "Микрофон для звонков", "Доступом управляет система. Установщик не включает микрофон.",
          "Создать ярлык на рабочем столе", "Соглашаюсь на установку Velmora с этими параметрами", caption, "Назад",
          "Установить"},
         {Icon::Laptop, Icon::Download, Icon::Mic}},
        {false, SetupStage::Progress, "",
         {"Начинаем установку", "", "0%", caption, "Не закрывайте окно до завершения"},
         {Icon::Activity}},
        {false, SetupStage::Done, "",
         {"Velmora установлен",
          "При первом запуске вы сможете выбрать, открывать ли Velmora при входе в\u00A0систему.", caption,
          "Закрыть", "Запустить Velmora"},
         {Icon::CircleCheck}},
        {false, SetupStage::Done, "Не удалось запустить",
         {"Velmora установлен", "Не\u00A0удалось запустить", caption, "Закрыть", "Запустить Velmora"},
         {Icon::CircleCheck}},
        {true, SetupStage::Done, "",
         {"Velmora удалён", "Настройки останутся на\u00A0этом компьютере.", caption, "Закрыть"},
         {Icon::Check}},
        {false, SetupStage::Failed, "Сервер не ответил",
         {"Установка прервана", "Сервер не\u00A0ответил", caption, "Закрыть", "Повторить"},
         {Icon::TriangleAlert}},
        {true, SetupStage::Failed, "",
         {"Не удалось удалить Velmora", "", caption, "Закрыть", "Повторить"},
         {Icon::TriangleAlert}},
    };
    // Texts and icons are compared over the body only, root.children[1], so the title bar's texts
    // and icons are left out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        Harness h(StartOptions{c.uninstall, std::nullopt});
        h.mut().stage = c.stage;
        // On Done and Failed a non-empty error replaces the usual subtitle and goes through the
        // no-break-space rule. On the uninstall Failed screen an empty error leaves an empty
        // subtitle node.
        h.mut().error = c.error;
        ui::Element root = h.setup().render(h.window);
        const ui::Element& body = root.children.at(1);
        EXPECT_EQ(texts(body), c.texts);
        std::vector<std::string> icons;
        collect_icons(body, icons);
        std::vector<std::string> expected;
        // Icons are compared by asset path, which is the content of each Svg element.
        for (Icon i : c.icons) expected.emplace_back(kit::icon_asset_path(i));
        EXPECT_EQ(icons, expected);
    }
}

TEST(Screens, ProgressStageHasNoButtonsAndAsksForFrames) {
    // The "progress" screenshot request starts the harness on the progress stage with the fixed
    // values checked below.
    Harness h(StartOptions{false, ScreenshotRequest{"progress", "x.png"}});
    auto f = render(h);
    // One render of the progress stage requests exactly one animation frame.
    EXPECT_EQ(h.animation_frames, 1);
    auto t = texts(f->tree);
    EXPECT_TRUE(contains(t, "Ещё совсем немного"));
    EXPECT_TRUE(contains(t, "56%"));
    EXPECT_TRUE(contains(t, "Загружаем Velmora   ·   37,2 из 55,6 МБ"));
    EXPECT_TRUE(contains(t, "Не закрывайте окно до завершения"));
    for (auto id : {"next", "install", "cancel", "retry", "finish", "open", "remove", "back"})
        EXPECT_EQ(ui::find_click_listener(f->layout, id), nullptr) << id;
    // Other stages ask for no frame.
    h.mut().stage = SetupStage::Done;
    render(h);
    // Rendering the Done stage leaves the count at 1, so only the progress stage asks for frames.
    EXPECT_EQ(h.animation_frames, 1);
}

TEST(Screens, ConsentRowTicksAndEnablesInstall) {
    Harness h;
    h.click("next");
    auto f = render(h);
    EXPECT_EQ(ui::find_click_listener(f->layout, "install"), nullptr);
    click_text(h, *f, "Установить");  // disabled: nothing happens
    EXPECT_EQ(h.setup().stage, SetupStage::Consent);
    // A click on the disabled button changes neither the stage nor the pending queue.
    EXPECT_TRUE(h.pending.empty());

    // The label is part of the row: a click on it ticks the box.
    click_text(h, *f, "Соглашаюсь на установку Velmora с этими параметрами");
    EXPECT_TRUE(h.setup().consent);
    click_text(h, *f, "Создать ярлык на рабочем столе");
    EXPECT_TRUE(h.setup().desktop_shortcut);

    // A fresh render is needed because f was laid out before consent, when install had no
    // listener.
    auto g = render(h);
    EXPECT_NE(ui::find_click_listener(g->layout, "install"), nullptr);
    click_text(h, *g, "Установить");
    EXPECT_EQ(h.setup().stage, SetupStage::Progress);
    // Installing moves to Progress and adds exactly one entry to pending.
    EXPECT_EQ(h.pending.size(), 1u);
}

// The checkbox rows are Tab stops: while one has the keyboard focus, its
// checkbox wears the kit's focus ring; focus from the mouse shows nothing.
TEST(Screens, KeyboardFocusOnACheckboxRowRingsItsCheckbox) {
    Harness h;
    h.click("next");
    auto f = render(h);
    auto checkbox_of = [&](std::string_view row) {
        const ui::LayoutNode* n = ui::find_node(f->layout, row);
        EXPECT_NE(n, nullptr) << row;
        // The checkbox is the layout node right after its row's node. This relies on layout nodes
        // being in tree order with the box as the row's first descendant.
        const ui::LayoutNode& box = f->layout.nodes[static_cast<std::size_t>(n - f->layout.nodes.data()) + 1];
        EXPECT_EQ(box.rect.width, 20) << row;
        EXPECT_EQ(box.rect.height, 20) << row;
        return box.rect;
    };
    auto shadows = [&](const ui::InteractionState& state) {
        std::vector<ui::DrawShadow> out;
        for (const ui::DrawCommand& cmd : ui::paint(f->layout, state, nullptr)) {
            if (const auto* s = std::get_if<ui::DrawShadow>(&cmd)) out.push_back(*s);
        }
        return out;
    };
    // The first shadow of the kit's focus ring, expected around the focused checkbox.
    const ui::BoxShadow ring = kit::focus_ring().at(0);

    ui::InteractionState keys;
    for (std::string_view row : {"desktop", "consent"}) {
        // focus_next with false moves forward, and desktop comes before consent in Tab order.
        ASSERT_TRUE(ui::focus_next(keys, f->layout, false));
        ASSERT_EQ(keys.focused.view(), row);
        const std::vector<ui::DrawShadow> drawn = shadows(keys);
        ASSERT_EQ(drawn.size(), 1u) << row;
        EXPECT_EQ(drawn[0].rect, checkbox_of(row)) << row;
        // Rounded by 6 around the 20 × 20 box.
        EXPECT_EQ(drawn[0].radii, ui::Corners::all(6)) << row;
        EXPECT_EQ(drawn[0].shadow, ring) << row;
    }

    ui::InteractionState mouse;
    const ui::LayoutNode* row = ui::find_node(f->layout, "consent");
    const ui::Point p{row->rect.x + row->rect.width / 2, row->rect.y + row->rect.height / 2};
    // The pointer press focuses the row as well, but focus from the mouse must paint exactly like
    // an empty state, with no ring and no other visible change.
    ui::pointer_down(mouse, f->layout, p);
    ASSERT_EQ(mouse.focused.view(), "consent");
    EXPECT_TRUE(shadows(mouse).empty());
    EXPECT_EQ(ui::paint(f->layout, mouse, nullptr), ui::paint(f->layout, {}, nullptr));
}

TEST(Screens, SubtitlesFollowTheError) {
    Harness done(StartOptions{false, ScreenshotRequest{"done", "x.png"}});
    EXPECT_TRUE(contains(texts(render(done)->tree),
                         kit::nbsp_join("При первом запуске вы сможете выбрать, открывать ли Velmora при входе в систему.")));
    done.mut().error = "Не найден файл";
    auto t = texts(render(done)->tree);
    EXPECT_TRUE(contains(t, "Не\u00A0найден файл"));
    // The error does not change the footer: both finish and open stay.
    EXPECT_EQ(footer_ids(render(done)->tree), (std::vector<std::string>{"finish", "open"}));

    // The failure subtitle goes through the typography rule ("в" binds to
    // the next word) and stays empty when the error is.
    Harness failed;
    failed.mut().stage = SetupStage::Failed;
    failed.mut().error = "Ошибка в сети";
    EXPECT_TRUE(contains(texts(render(failed)->tree), "Ошибка в\u00A0сети"));
}

TEST(Screens, HeadlineThresholds) {
    struct Case {
        float x;
        std::string_view headline;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Thresholds fall at 0.1 and 0.8: the float just below 0.1 still gives the first headline and
    // 0.1 gives the second, while 0.42 to 0.78 share one headline. NaN must give the last
    // headline.
    for (const Case& c : std::vector<Case>{{0.0f, "Начинаем установку"},
                                           {0.01f, "Начинаем установку"},
                                           {0.06f, "Начинаем установку"},
                                           {std::nextafter(0.1f, 0.0f), "Начинаем установку"},
                                           {0.1f, "Пытаемся скорее установить"},
                                           {0.12f, "Пытаемся скорее установить"},
                                           {0.42f, "Ещё совсем немного"},
                                           {0.56f, "Ещё совсем немного"},
                                           {0.78f, "Ещё совсем немного"},
                                           {0.8f, "Почти установили"},
                                           {1.0f, "Почти установили"},
                                           {nan, "Почти установили"}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(progress_headline(c.x, false), c.headline);
        // Uninstalling shows one headline whatever the fraction.
        EXPECT_EQ(progress_headline(c.x, true), "Удаляем Velmora");
    }
}

TEST(Screens, PercentRoundsHalfToEven) {
    struct Case {
        float x;
        std::string text;
    };
    // The product × 100 rounds with ties to the even neighbour, so 12.5 goes to 12 and 37.5 to 38.
    for (const Case& c : std::vector<Case>{{0.0f, "0%"},
                                           {0.01f, "1%"},
                                           {0.125f, "12%"},
                                           {0.375f, "38%"},
                                           {0.005f, "0%"},
                                           {0.015f, "2%"},
                                           {0.56f, "56%"},
                                           {0.78f, "78%"},
                                           {0.999f, "100%"},
                                           {1.0f, "100%"},
                                           // Far out of range: every digit, not an overflowed integer.
                                           {1e17f, "9999999980506447872%"},
                                           {1e30f, "100000003318135351409612647563264%"}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(percent_text(c.x), c.text);
    }
}

// The formatting the percentage had before it was done in integers: the
// whole number from nearbyint, written by std::to_chars.
std::string percent_by_to_chars(float x) {
    // The reference multiplies in float, then rounds in double with nearbyint, which breaks ties
    // to even under the default rounding mode, and prints no fractional digits.
    const float p = 100.0f * x;
    if (std::isnan(p)) return "NaN%";
    // Infinity includes a product that overflows float, such as max() × 100.
    if (std::isinf(p)) return p > 0 ? "inf%" : "-inf%";
    char digits[64];
    // Fixed notation with precision 0 prints every integer digit of the double. A finite float has
    // at most 39 integer digits plus a sign, so 64 bytes are enough.
    const auto written = std::to_chars(digits, digits + sizeof digits, std::nearbyint(static_cast<double>(p)),
                                       std::chars_format::fixed, 0);
    return std::string(digits, written.ptr) + "%";
}

TEST(Screens, PercentMatchesToCharsEverywhere) {
    std::vector<float> xs = {-0.0f, -0.004f, -0.005f, -0.5f, 0.785f, 0.795f, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Every hundredth of a per cent up to 1000 % and each exact half of a per
    // cent that a float can hold (x × 100 = k + 0.5).
    for (int k = 0; k <= 100000; ++k) {
        // Both forms run k from 0 to 100000, adding about 200 000 values in all.
        xs.push_back(static_cast<float>(k) / 10000.0f);
        xs.push_back((static_cast<float>(k) + 0.5f) / 100.0f);
    }
    // A spread over all float bit patterns, negative and huge ones included.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 20011) {
        float x;
        const auto pattern = static_cast<std::uint32_t>(bits);
        std::memcpy(&x, &pattern, sizeof x);
        xs.push_back(x);
    }
    int mismatches = 0;
    for (float x : xs) {
        if (percent_text(x) == percent_by_to_chars(x)) continue;
        ADD_FAILURE() << "x = " << x << ": " << percent_text(x) << " instead of " << percent_by_to_chars(x);
        // Stops after ten mismatches to keep the output short.
        if (++mismatches == 10) break;
    }
}

TEST(Screens, EmptyStatusKeepsPercentAtTheRight) {
    Harness h;
    h.mut().stage = SetupStage::Progress;
    // Sets the status to fraction 1.0 with empty text, directly through SetupStatus::set.
    installer::SetupStatus::set(*h.setup().status, 1.0f, "");
    auto f = render(h);
    const ui::LayoutNode* percent = nullptr;
    for (const auto& n : f->layout.nodes)
        if (n.element->kind == ui::ElementKind::Text && n.element->content.view() == "100%") percent = &n;
    ASSERT_NE(percent, nullptr);
    // The percent text's right edge must sit at 624 − 36 = 588, the body's right padding, even
    // when the status text is empty.
    EXPECT_NEAR(percent->rect.x + percent->rect.width, 624 - 36, 0.5);
}

}  // namespace
}  // namespace velmora::setup
