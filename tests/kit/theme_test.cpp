/*
 * Checks the kit theme helpers. nbsp_join turns the space after certain listed short words, and
 * the space before a lone em dash, into U+00A0. The lower-casing routines and their sorted mapping
 * table are tested, along with the per-style font metrics, the palette constants, and the label
 * and paragraph builders that apply them. The nb helper keeps expected strings readable. The last
 * test runs both builders through ui::layout with the shared fake measurer, to show that a label
 * stays on one line while a paragraph wraps.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/lowercase_table.h"
#include "kit/theme.h"
#include "kit_test_support.h"
#include "ui/layout.h"

namespace velmora::kit {
namespace {

// "_" in an expectation stands for U+00A0.
std::string nb(std::string_view s) {
    std::string out;
    for (char c : s) {
        // '_' is ASCII, so it can never be part of a multi-byte UTF-8 sequence. Each one becomes
        // the two bytes C2 A0, so "в_доме" comes out one byte longer than its notation.
        if (c == '_') {
            out += "\u00A0";
        } else {
            out += c;
        }
    }
    return out;
}

// One table row: the raw input for nbsp_join and its expectation in nb notation.
struct NbspCase {
    const char* input;
    const char* expected;  // "_" is U+00A0
};

TEST(NbspJoin, Cases) {
    const NbspCase cases[] = {
        {"Голосовые комнаты для общения с друзьями. Установим приложение в ваш профиль без прав администратора.",
         "Голосовые комнаты для_общения с_друзьями. Установим приложение в_ваш профиль без_прав администратора."},
        // Capitals match through lower-casing; the word keeps its case.
        {"В доме", "В_доме"},
        {"Без прав", "Без_прав"},
        {"ДЛЯ НАС", "ДЛЯ_НАС"},
        {"Но Не Ни", "Но_Не_Ни"},
        // "ещё" only before a word starting with "раз", compared as it stands.
        {"ещё раз", "ещё_раз"},
        {"Ещё раз", "Ещё_раз"},
        {"ЕЩЁ раз", "ЕЩЁ_раз"},
        {"ещё разок", "ещё_разок"},
        {"ещё Раз", "ещё Раз"},
        {"ещё немного", "ещё немного"},
        {"еще раз", "еще раз"},
        {"ещё ра", "ещё ра"},
        {"ещё", "ещё"},
        // A lone em dash takes the space before it, not after it.
        {"слово — другое", "слово_— другое"},
        {"слово —другое", "слово —другое"},
        {"слово —", "слово_—"},
        {"— слово", "— слово"},
        {"в — дом", "в_— дом"},
        {"слово –другое", "слово –другое"},
        // Every space separates: runs are kept, ends are kept.
        {"в  доме", "в_ доме"},
        {"в ", "в_"},
        {" в", " в"},
        {"  ", "  "},
        {"", ""},
        {"словобезпробелов", "словобезпробелов"},
        {"дом в", "дом в"},
        // Only U+0020 separates words.
        {"в\tдоме", "в\tдоме"},
        {"в\nдоме", "в\nдоме"},
        {"в\u00A0доме", "в\u00A0доме"},
        // Latin look-alikes and attached punctuation do not match.
        {"a дом", "a дом"},
        {"o дом", "o дом"},
        {"y дом", "y дом"},
        {"и, дом", "и, дом"},
        {"и. Дом", "и. Дом"},
        {"мы дом", "мы дом"},
        {"ваш дом", "ваш дом"},
        {"через дом", "через дом"},
        // Bytes that are not UTF-8 pass through.
        {"\xFF в", "\xFF в"},
        {"в \xFF", "в_\xFF"},
        {"\xD0 в", "\xD0 в"},
    };
    for (const NbspCase& c : cases) {
        // Only the expectation goes through nb; the input is passed raw. An input that already
        // holds a real U+00A0 is therefore compared against the same unchanged bytes.
        EXPECT_EQ(nbsp_join(c.input), nb(c.expected)) << "input: \"" << c.input << "\"";
    }
}

// "дом" is not itself listed, so any joining seen here comes only from the word in front of it.
TEST(NbspJoin, EveryListedWordInBothCases) {
    const char* words[] = {"в",  "к",  "с",  "у",  "о",  "и",  "а",  "я",  "на",  "не",  "ни",
                           "но", "по", "из", "за", "от", "до", "об", "во", "со", "ко", "для", "без"};
    for (const char* w : words) {
        const std::string lower = std::string(w) + " дом";
        EXPECT_EQ(nbsp_join(lower), std::string(w) + "\u00A0дом") << w;
        // Each listed letter is in а..я (U+0430..U+044F), 0x20 above its capital.
        const std::string small = w;
        std::string capital;
        // Stepping two bytes at a time holds only because every listed letter encodes as exactly
        // two bytes.
        for (std::size_t i = 0; i < small.size(); i += 2) {
            // Decodes one two-byte sequence: the lead byte gives 5 payload bits and the
            // continuation byte gives 6. For "в" (D0 B2) that is 0x400|0x32 = 0x432. Subtracting
            // 0x20 gives 0x412, which re-encodes as D0 92, "В".
            char32_t cp = ((small[i] & 0x1F) << 6) | (small[i + 1] & 0x3F);
            cp -= 0x20;
            capital += static_cast<char>(0xC0 | (cp >> 6));
            capital += static_cast<char>(0x80 | (cp & 0x3F));
        }
        EXPECT_EQ(nbsp_join(capital + " дом"), capital + "\u00A0дом") << capital;
    }
}

TEST(NbspJoin, ResultDiffersOnlyInReplacedSpaces) {
    const std::string input = " в  доме —  и   для ";
    const std::string out = nbsp_join(input);
    // Each replaced space grows the text by one byte; nothing else changes.
    std::string back;
    // Maps each C2 A0 pair back to a space and skips its second byte, copying every other byte.
    // back therefore equals input only if nbsp_join changed nothing but spaces.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\u00A0") == 0) {
            back += ' ';
            ++i;
        } else {
            back += out[i];
        }
    }
    EXPECT_EQ(back, input);
    // Traced: the leading space stays, and "в" takes only the first of its two spaces. The space
    // before the dash joins but the two after it stay, and the space after "для" is replaced even
    // at the very end of the text.
    EXPECT_EQ(out, nb(" в_ доме_—  и_  для_"));
}

struct LowerCase {
    const char* input;
    const char* expected;
};

TEST(LowercaseUtf8, FullMapping) {
    const LowerCase cases[] = {
        {"ВДОХ Ёлка ABC", "вдох ёлка abc"},
        {"\u0130", "i\u0307"},       // İ: the full mapping gives two code points
        {"\u2126", "\u03C9"},        // OHM SIGN to ω (3 bytes to 2)
        {"\u212A", "k"},             // KELVIN SIGN to k (3 bytes to 1)
        {"\u1E9E", "\u00DF"},        // ẞ to ß
        {"\u0400\u040F", "\u0450\u045F"},
        {"\U00010400", "\U00010428"},  // Deseret: four-byte letters
        {"\u1F88", "\u1F80"},        // Greek with prosgegrammeni
        {"\u00DF\u0149", "\u00DF\u0149"},  // lower case already
        {"\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80", "\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80"},  // not UTF-8: kept
        {"Z\xE2\x82", "z\xE2\x82"},  // truncated sequence at the end
    };
    // Lengths move both ways: İ grows from 2 bytes to 3, while the Kelvin sign shrinks from 3 to
    // 1. Only whole-string equality is meaningful.
    for (const LowerCase& c : cases) EXPECT_EQ(detail::lowercase_utf8(c.input), c.expected) << c.input;
}

TEST(LowercaseUtf8, BoundedStopsPastCapacity) {
    // Six bytes is exactly the lower-cased size of three two-byte Cyrillic letters, so the cases
    // land on, just past and under the limit.
    char buffer[6];
    EXPECT_EQ(detail::lowercase_utf8_bounded("ДЛЯ", buffer, 6), 6u);
    EXPECT_EQ(std::string_view(buffer, 6), "для");
    // Adding "X" makes the lower-cased text need 7 bytes. A return value above the capacity (7
    // against 6) is what reports that it did not fit.
    EXPECT_EQ(detail::lowercase_utf8_bounded("ДЛЯX", buffer, 6), 7u);
    // Shrinking letters: six Kelvin signs are 18 bytes but lower-case to 6.
    EXPECT_EQ(detail::lowercase_utf8_bounded("\u212A\u212A\u212A\u212A\u212A\u212A", buffer, 6), 6u);
    EXPECT_EQ(detail::lowercase_utf8_bounded("", buffer, 6), 0u);
}

TEST(LowercaseTable, SortedAndNeverIdentity) {
    // Asserted first so the loop below cannot pass vacuously on an empty table.
    ASSERT_FALSE(detail::kLowerMappings.empty());
    for (std::size_t i = 0; i < detail::kLowerMappings.size(); ++i) {
        const auto& m = detail::kLowerMappings[i];
        // Only the first target is compared, because a full mapping may produce several code
        // points, as İ does above.
        EXPECT_NE(m.from, m.to[0]);
        if (i > 0) {
            // Strictly increasing keys also rule out any duplicate source code point.
            EXPECT_LT(detail::kLowerMappings[i - 1].from, m.from);
        }
    }
}

TEST(TextStyles, Tables) {
    struct Row {
        TextStyle style;
        float size, line, weight;
    };
    const Row rows[] = {
        {TextStyle::Title, 28, 36, 600},      {TextStyle::Heading, 20, 28, 600},
        {TextStyle::Subheading, 16, 24, 600}, {TextStyle::Body, 14, 20, 400},
        {TextStyle::BodyMedium, 14, 20, 500}, {TextStyle::Caption, 12, 16, 400},
        {TextStyle::CaptionMedium, 12, 16, 500},
    };
    // A one-byte style means every value 0..255 can come out of a cast, which is why the values
    // past the seven rows are exercised below.
    static_assert(sizeof(TextStyle) == 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.style));
        EXPECT_EQ(font_size(r.style), r.size);
        EXPECT_EQ(line_height(r.style), r.line);
        EXPECT_EQ(font_weight(r.style), r.weight);
        // The element starts with a width and a colour already set, so the checks below can show
        // that apply_text_style leaves them untouched.
        const ui::Element e = apply_text_style(ui::div().w(10).text_color(ACCENT), r.style);
        EXPECT_EQ(e.style.text.font_size, r.size);
        EXPECT_EQ(e.style.text.line_height, r.line);
        EXPECT_EQ(e.style.text.font_weight, r.weight);
        // Nothing else changes.
        EXPECT_EQ(e.style.text.color, ACCENT);
        EXPECT_EQ(e.style.width, ui::Length(10));
        EXPECT_FALSE(e.style.text.white_space.has_value());
        EXPECT_FALSE(e.style.text.font_family.has_value());
    }
    // A style byte past the table (read from elsewhere and cast) takes the
    // Body metrics instead of reading past the tables.
    for (const int past : {7, 8, 255}) {
        const auto style = static_cast<TextStyle>(past);
        EXPECT_EQ(font_size(style), 14) << past;
        EXPECT_EQ(line_height(style), 20) << past;
        EXPECT_EQ(font_weight(style), 400) << past;
        // label goes through the same fallback, giving the Body size of 14.
        EXPECT_EQ(label(style, TEXT_PRIMARY, "x").style.text.font_size, 14) << past;
    }
}

TEST(Palette, Values) {
    const std::pair<ui::Color, std::uint32_t> colors[] = {
        {BG_WINDOW, 0x1A1F28},      {BG_TITLE_BAR, 0x0D1015},   {SURFACE, 0x2C3442},
        {SURFACE_HOVER, 0x384255},  {SURFACE_PRESSED, 0x222834}, {BG_FIELD, 0x11151B},
        {BORDER, 0x46516A},         {DIVIDER, 0x2F3746},        {ACCENT, 0x3CC8E6},
        {ACCENT_HOVER, 0x62D6EE},   {ACCENT_PRESSED, 0x25AFCD}, {ACCENT_SOFT, 0x143540},
        {ON_ACCENT, 0x062129},      {TEXT_PRIMARY, 0xE9EDF3},   {TEXT_SECONDARY, 0xA6B0C0},
        {TEXT_MUTED, 0x7F8A9D},     {TEXT_DISABLED, 0x5C6677},  {DANGER_BG, 0x3A1E25},
        {DANGER_HOVER, 0x4A242D},   {DANGER_PRESSED, 0x2E181E}, {DANGER_TEXT, 0xF26D78},
    };
    for (const auto& [c, hex] : colors) {
        // Each literal is 0xRRGGBB: shifting by 16 gives red, by 8 gives green, and the low byte
        // is blue.
        EXPECT_EQ(c.r, (hex >> 16) & 0xFF);
        EXPECT_EQ(c.g, (hex >> 8) & 0xFF);
        EXPECT_EQ(c.b, hex & 0xFF);
        EXPECT_EQ(c.a, 255) << "colours are opaque";
    }
}

TEST(TextBuilders, LabelIsOneUnwrappedLine) {
    const ui::Element l = label(TextStyle::Caption, TEXT_MUTED, "Velmora  0.1.5");
    EXPECT_EQ(l.kind, ui::ElementKind::Box);
    EXPECT_EQ(l.style.text.font_size, 12);
    EXPECT_EQ(l.style.text.line_height, 16);
    EXPECT_EQ(l.style.text.font_weight, 400);
    EXPECT_EQ(l.style.text.color, TEXT_MUTED);
    EXPECT_EQ(l.style.text.white_space, ui::WhiteSpace::NoWrap);
    ASSERT_EQ(l.children.size(), 1u);
    EXPECT_EQ(l.children[0].kind, ui::ElementKind::Text);
    // The double space comes back unchanged in the single text child.
    EXPECT_EQ(l.children[0].content.view(), "Velmora  0.1.5");
    EXPECT_EQ(l.style.padding, ui::Edges{});
    // Zero padding and auto width mean the label sizes to its text alone.
    EXPECT_TRUE(l.style.width.is_auto());

    // An owned string behaves the same.
    const ui::Element owned = label(TextStyle::Title, TEXT_PRIMARY, std::string("в доме"));
    // The plain space after "в" survives, so label does not run nbsp_join, whereas paragraph does.
    EXPECT_EQ(owned.children[0].content.view(), "в доме");
    EXPECT_EQ(owned.style.text.font_size, 28);
}

TEST(TextBuilders, ParagraphKeepsWordsTogether) {
    const ui::Element p = paragraph(TextStyle::Body, TEXT_SECONDARY, "Установим в ваш профиль");
    EXPECT_FALSE(p.style.text.white_space.has_value()) << "paragraphs keep the default wrapping";
    EXPECT_EQ(p.style.text.color, TEXT_SECONDARY);
    EXPECT_EQ(p.style.text.font_size, 14);
    ASSERT_EQ(p.children.size(), 1u);
    // Only "в" is in the list, so only its following space becomes U+00A0. The word "ваш" is not
    // joined, as the Cases table also shows.
    EXPECT_EQ(p.children[0].content.view(), nb("Установим в_ваш профиль"));
}

TEST(TextBuilders, LabelStaysOnOneLineWhereParagraphWraps) {
    const std::string text = "Приложение и ярлыки будут удалены с этого компьютера";
    // items_start keeps the column from stretching the label, which sizes to its text. The
    // paragraph is held to 100 wide.
    ui::Element row = ui::div().flex().flex_col().w(100).items_start();
    row.child(label(TextStyle::Body, TEXT_PRIMARY, text).id("label"));
    row.child(paragraph(TextStyle::Body, TEXT_PRIMARY, text).id("paragraph").w(100));
    const ui::Layout layout = ui::layout(row, {624, 428}, test::kFakeMeasurer);
    // One Body line is 20 high. Because the paragraph wraps at 100, the same text is wider than
    // 100, yet the label still stays on one line.
    EXPECT_EQ(test::rect_of(layout, "label").height, 20);
    EXPECT_GT(test::rect_of(layout, "paragraph").height, 20);
}

}  // namespace
}  // namespace velmora::kit
