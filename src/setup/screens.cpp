/*
 * Builds the installer wizard's whole window content from the Setup entity each time it renders.
 * build_screen picks, by stage and by the uninstall flag, a central content element and a list of
 * footer items. Setup::render frames them under the title bar, above a divider and a footer row
 * that starts with the version caption and a spacer. Buttons and checkbox rows pass their id to
 * click_listener, so each id string here is also what the click handling receives. The progress
 * screen reads the shared installer status once per render and asks for further frames.
 */
#include "setup/screens.h"

#include <cfenv>
#include <cmath>
#include <string>
#include <utility>

#include "installer/install.h"
#include "kit/components.h"
#include "kit/theme.h"
#include "kit/title.h"
#include "setup/setup.h"
#include "ui/color.h"

namespace velmora::setup {

using kit::ButtonOptions;
using kit::ButtonState;
using kit::ButtonVariant;
using kit::Icon;
using kit::TextStyle;

namespace {

// One palette for every screen: window background, three text levels, an accent for icons,
// progress and percent, and the dark tint behind header icons.
constexpr ui::Color kBackground = ui::rgb(0x1A1F28);
constexpr ui::Color kPrimary = ui::rgb(0xE9EDF3);
constexpr ui::Color kSecondary = ui::rgb(0xA6B0C0);
constexpr ui::Color kMuted = ui::rgb(0x7F8A9D);
constexpr ui::Color kAccent = ui::rgb(0x3CC8E6);
constexpr ui::Color kBackdrop = ui::rgb(0x143540);

// Wraps a string_view as a SharedString for ids and labels that come from parameters or runtime
// text.
ui::SharedString owned(std::string_view text) { return ui::SharedString::copy(text); }

// Every button is medium-sized; only the primary Next and Install buttons get a fixed width of
// 136, the rest size to their label.
ButtonOptions options(ButtonVariant variant, std::optional<float> width = std::nullopt,
                      ButtonState state = ButtonState::Normal) {
    ButtonOptions o;
    o.size = kit::ButtonSize::Medium;
    o.variant = variant;
    o.width = width;
    o.state = state;
    return o;
}

// What one stage contributes: the central element and the items placed right of the version
// caption.
struct Screen {
    ui::Element content;
    std::vector<ui::Element> footer;
};

// A button wired to its handler by id.
ui::Element wired_button(const Setup& setup, std::string_view id, std::string_view label, const ButtonOptions& o) {
    // The same id string names the element and is passed to click_listener together with
    // setup.self.
    return kit::button(owned(id), owned(label), o).on_click(click_listener(setup.self, id));
}

ui::Element checkbox_row(const Setup& setup, std::string_view id, bool checked, TextStyle style, ui::Color color,
                         std::string_view text) {
    // The whole row is focusable and clickable and reports its id like a button; used for
    // "desktop" and "consent".
    return ui::div()
        .id(owned(id))
        .tab_index(0)
        .cursor_pointer()
        .flex()
        .flex_row()
        .items_center()
        .gap(12)
        // The row is the Tab stop; its checkbox shows where the focus is.
        .child(kit::checkbox(checked).ancestor_focus_visible(ui::StylePatch{}.shadow(kit::focus_ring())))
        .child(kit::label(style, color, owned(text)))
        .on_click(click_listener(setup.self, id));
}

// Three informational rows and a divider above the two checkboxes; the consent checkbox decides
// whether this stage's Install button is enabled.
ui::Element options_column(const Setup& setup) {
    return ui::div()
        .flex()
        .flex_col()
        .flex_1()
        .justify_center()
        .gap(14)
        .child(kit::label(TextStyle::Heading, kPrimary, "Параметры установки"))
        .child(option_row(Icon::Laptop, "Установка только для вас", "%LOCALAPPDATA%\\Programs\\Velmora"))
        .child(option_row(Icon::Download, "Подключение к интернету",
                          "Для голосовой связи и получения подписанных обновлений."))
        .child(option_row(Icon::Mic, "Микрофон для звонков",
                          "Доступом управляет система. Установщик не включает микрофон."))
        .child(kit::divider())
        .child(checkbox_row(setup, "desktop", setup.desktop_shortcut, TextStyle::Body, kSecondary,
                            "Создать ярлык на рабочем столе"))
        .child(checkbox_row(setup, "consent", setup.consent, TextStyle::BodyMedium, kPrimary,
                            "Соглашаюсь на установку Velmora с этими параметрами"));
}

ui::Element progress_column(const Setup& setup, ui::WindowContext& window) {
    // Called on each render of the progress screen, so frames keep being requested while it is
    // shown and the bar follows the status; skipped when the window offers no such callback.
    if (window.request_animation_frame) window.request_animation_frame();
    // One short hold of the lock: copy, then build without it.
    const installer::SetupStatus status = installer::SetupStatus::read(*setup.status);
    // One fraction feeds the headline, the percent text and the bar, so the three agree within a
    // frame.
    const float x = status.fraction;
    return ui::div()
        .flex()
        .flex_col()
        .flex_1()
        .justify_center()
        .items_center()
        .gap(16)
        .child(kit::icon(Icon::Activity, 56, kAccent))
        .child(kit::label(TextStyle::Title, kPrimary, owned(progress_headline(x, setup.uninstall))))
        .child(ui::div()
                   .flex()
                   .flex_col()
                   .w_full()
                   .gap(10)
                   .margin_top(16)
                   .child(ui::div()
                              .flex()
                              .flex_row()
                              .w_full()
                              .items_center()
                              .child(kit::label(TextStyle::Caption, kSecondary, ui::SharedString(status.text)))
                              .child(kit::spacer())
                              .child(kit::label(TextStyle::CaptionMedium, kAccent, ui::SharedString(percent_text(x)))))
                   .child(kit::progress_bar(std::nullopt, x, kAccent)));
}

// Within Welcome and Done the uninstall flag picks the texts and buttons; Consent and Failed
// depend on consent and on the error text.
Screen build_screen(const Setup& setup, ui::WindowContext& window) {
    Screen s;
    switch (setup.stage) {
        case SetupStage::Welcome:
            if (!setup.uninstall) {
                s.content = screen_header(Icon::Activity, "Установить Velmora",
                                          "Голосовые комнаты для общения с друзьями. Установим приложение в ваш "
                                          "профиль без прав администратора.");
                s.footer.push_back(wired_button(setup, "next", "Далее", options(ButtonVariant::Primary, 136.0f)));
            } else {
                s.content = screen_header(Icon::Trash2, "Удалить Velmora?",
                                          "Приложение и ярлыки будут удалены с этого компьютера. Настройки и "
                                          "учётная запись сохранятся.");
                s.footer.push_back(wired_button(setup, "cancel", "Отмена", options(ButtonVariant::Secondary)));
                s.footer.push_back(wired_button(setup, "remove", "Удалить", options(ButtonVariant::Danger)));
            }
            break;
        case SetupStage::Consent:
            s.content = options_column(setup);
            s.footer.push_back(wired_button(setup, "back", "Назад", options(ButtonVariant::Ghost)));
            // Without consent the Install button is drawn disabled and gets no click listener, so
            // the only way forward is ticking the consent row.
            if (setup.consent)
                s.footer.push_back(wired_button(setup, "install", "Установить", options(ButtonVariant::Primary, 136.0f)));
            else
                s.footer.push_back(kit::button("install", "Установить",
                                               options(ButtonVariant::Primary, 136.0f, ButtonState::Disabled)));
            break;
        case SetupStage::Progress:
            s.content = progress_column(setup, window);
            // No buttons during progress: the footer holds only a caption, so the wizard offers no
            // way to navigate away.
            s.footer.push_back(kit::label(TextStyle::Caption, kSecondary, "Не закрывайте окно до завершения"));
            break;
        case SetupStage::Done:
            if (!setup.uninstall) {
                // A non-empty error on a finished installation replaces the usual subtitle while
                // the success header and both buttons stay.
                s.content = screen_header(Icon::CircleCheck, "Velmora установлен",
                                          !setup.error.empty()
                                              ? std::string_view(setup.error)
                                              : "При первом запуске вы сможете выбрать, открывать ли Velmora при "
                                                "входе в систему.");
                s.footer.push_back(wired_button(setup, "finish", "Закрыть", options(ButtonVariant::Secondary)));
                s.footer.push_back(wired_button(setup, "open", "Запустить Velmora", options(ButtonVariant::Primary)));
            } else {
                s.content = screen_header(Icon::Check, "Velmora удалён", "Настройки останутся на этом компьютере.");
                s.footer.push_back(wired_button(setup, "finish", "Закрыть", options(ButtonVariant::Secondary)));
            }
            break;
        case SetupStage::Failed:
            // The same error text serves install and uninstall failures; only the title depends on
            // the uninstall flag.
            s.content = screen_header(Icon::TriangleAlert,
                                      setup.uninstall ? "Не удалось удалить Velmora" : "Установка прервана",
                                      setup.error);
            s.footer.push_back(wired_button(setup, "cancel", "Закрыть", options(ButtonVariant::Ghost)));
            s.footer.push_back(wired_button(setup, "retry", "Повторить", options(ButtonVariant::Primary)));
            break;
    }
    return s;
}

}  // namespace

// Two spaces separate the name from kSetupVersion, the same constant --version prints.
std::string version_caption() { return "Velmora  " + std::string(installer::kSetupVersion); }

// The subtitle is a paragraph 440 wide and centred, so long texts wrap under the icon and title.
ui::Element screen_header(Icon icon, std::string_view title, std::string_view subtitle) {
    return ui::div()
        .flex()
        .flex_col()
        .flex_1()
        .items_center()
        .justify_center()
        .gap(12)
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_center()
                   .w(72)
                   .h(72)
                   .rounded(14)
                   .bg(kBackdrop)
                   .margin_bottom(8)
                   .child(kit::icon(icon, 36, kAccent)))
        .child(kit::label(TextStyle::Title, kPrimary, owned(title)))
        .child(kit::paragraph(TextStyle::Body, kSecondary, subtitle).w(440).text_center());
}

ui::Element option_row(Icon icon, std::string_view title, std::string_view description) {
    return ui::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(14)
        .child(kit::icon(icon, 20, kAccent))
        .child(ui::div()
                   .flex()
                   .flex_col()
                   .gap(2)
                   .child(kit::label(TextStyle::BodyMedium, kPrimary, owned(title)))
                   .child(kit::label(TextStyle::Caption, kSecondary, owned(description))));
}

// Uninstall ignores x. The bands are below 0.1, below 0.42, below 0.8 and the rest, compared in
// float, so x = 0.1f already gives the second headline; a NaN fails every comparison and gets the
// last one.
std::string_view progress_headline(float x, bool uninstall) {
    if (uninstall) return "Удаляем Velmora";
    if (x < 0.1f) return "Начинаем установку";
    if (x < 0.42f) return "Пытаемся скорее установить";
    if (x < 0.8f) return "Ещё совсем немного";
    return "Почти установили";
}

std::string percent_text(float x) {
    // The product is a float, so an x above about 3.4e36 overflows to infinity here and is caught
    // below.
    const float p = 100.0f * x;
    // NaN and infinities are handled before the conversion to an integer, which needs a finite
    // value.
    if (std::isnan(p)) return "NaN%";
    if (std::isinf(p)) return p > 0 ? "inf%" : "-inf%";
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // someone changed it; printf's own rounding differs between C runtimes.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Ties go to even: x = 0.125 gives 12.5 and then 12, x = 0.375 gives 37.5 and then 38.
    const double whole = std::nearbyint(static_cast<double>(p));
    // The caller's rounding mode is restored right after, so nothing else sees the change.
    std::fesetround(saved);
    // Every digit of the whole number, which is below 2^128 as any float is:
    // a 64-bit integer would overflow for large fractions, and std::to_chars
    // for doubles would add its 170 KiB of tables to the program for this
    // one text. The sign is the double's own, so -0 stays "-0".
    using Wide = unsigned __int128;
    // whole is integral and below 2^128 in magnitude, so this conversion is exact.
    Wide magnitude = static_cast<Wide>(std::fabs(whole));
    // 2^128 has 39 decimal digits, so 48 bytes always suffice; digits are written from the end
    // backwards.
    char digits[48];
    char* const end = digits + sizeof digits;
    char* first = end;
    // The do-while writes one digit even for zero, so 0 gives "0%".
    do {
        *--first = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // x = -0.001 rounds to -0.0, whose sign bit gives "-0%".
    std::string out = std::signbit(whole) ? "-" : "";
    out.append(first, end);
    out += '%';
    return out;
}

ui::Element Setup::render(ui::WindowContext& window) const {
    // The screen is rebuilt from the current state on every render; nothing is kept between
    // frames.
    Screen screen = build_screen(*this, window);

    ui::Element footer = ui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(12)
                             .h(76)
                             .flex_none()
                             .child(kit::label(TextStyle::Caption, kMuted, ui::SharedString(version_caption())))
                             .child(kit::spacer());
    // Stage items go after the spacer, so they sit at the right edge, opposite the caption.
    for (ui::Element& item : screen.footer) footer.child(std::move(item));

    // Title bar, then a padded column of content, divider and the 76-high footer, which does not
    // shrink.
    return ui::div()
        .w_full()
        .h_full()
        .flex()
        .flex_col()
        .bg(kBackground)
        .text_color(kPrimary)
        .child(kit::title_bar(window, false))
        .child(ui::div()
                   .flex()
                   .flex_col()
                   .flex_1()
                   .padding_left(36)
                   .padding_right(36)
                   .child(std::move(screen.content))
                   .child(kit::divider())
                   .child(std::move(footer)));
}

}  // namespace velmora::setup
