/*
 * Checks that SharedString compares by content whether it holds its own copy or points at a
 * literal, against literals, C strings, string views and other SharedStrings on either side of the
 * operator. It also checks that UiError gives the gone-window, gone-application and image-format
 * kinds their own display texts, the last one quoting the offending path.
 */
#include "ui/shared_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/error.h"

namespace velmora::ui {
namespace {

TEST(SharedString, ComparesWithLiteralsViewsAndCStrings) {
    SharedString owned = SharedString::copy("caption");
    SharedString lent = "caption";
    EXPECT_TRUE(owned == "caption");
    EXPECT_TRUE("caption" == owned);
    // A proper prefix is not equal, so comparison takes the length into account and not only the
    // shared characters.
    EXPECT_FALSE(owned == "captio");
    EXPECT_TRUE(owned != "other");
    const char* c_string = "caption";
    EXPECT_TRUE(lent == c_string);
    EXPECT_TRUE(lent == std::string_view("caption"));
    EXPECT_TRUE(lent == owned);
    EXPECT_TRUE(SharedString() == "");
}

TEST(UiError, GoneAndImageFormatHaveTheirOwnTexts) {
    UiError window;
    window.kind = UiError::Kind::WindowGone;
    UiError app;
    app.kind = UiError::Kind::AppGone;
    UiError format;
    format.kind = UiError::Kind::ImageFormat;
    format.path = "shot.xyz";
    // Each kind has a fixed text, and only ImageFormat puts the path inside the quotation marks.
    EXPECT_EQ(window.display(), "Окно уже закрыто");
    EXPECT_EQ(app.display(), "Приложение уже завершило работу");
    EXPECT_EQ(format.display(), "Нельзя сохранить изображение в формате файла «shot.xyz»");
}

}  // namespace
}  // namespace velmora::ui
