/*
 * Checks what InstallError::display and kind give for each way an error is built: a free message,
 * an OS code, an OS code at a path, a COM code with optional text, and a wrapped
 * updater::UpdateError. OS text is the system message followed by " (os error N)", and a path is
 * appended in quotes with each backslash doubled. A COM code is shown as eight upper-case hex
 * digits. The last case shows VELMORA_TRY passing an UpdateError out of a function returning
 * Result<void, InstallError>, keeping kind Update and its text.
 */
#include "installer/errors.h"

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "base/result.h"

namespace velmora::installer {
namespace {

TEST(InstallError, DisplayTexts) {
    EXPECT_EQ(InstallError::message("Нет папки LocalAppData").display(), "Нет папки LocalAppData");
    EXPECT_EQ(InstallError::message("Нет папки LocalAppData").kind(), InstallErrorKind::Message);

    InstallError os = InstallError::os(2);
    EXPECT_EQ(os.kind(), InstallErrorKind::Os);
    EXPECT_EQ(os.display(), os_error_message(2) + " (os error 2)");
    // Guards the line above: with an empty system message, the expected text would be the suffix
    // alone and the test would still pass.
    EXPECT_FALSE(os_error_message(2).empty());

    InstallError update = updater::UpdateError{updater::UpdateError::HashMismatch{}};
    EXPECT_EQ(update.kind(), InstallErrorKind::Update);
    EXPECT_EQ(update.display(), "SHA-256 артефакта не совпал с манифестом");
}

TEST(InstallError, WorkFolderPathIsQuotedWithBackslashesDoubled) {
    InstallError error = InstallError::os_at(5, std::filesystem::path(u8"C:\\Users\\Тест\\Programs\\Velmora\\.tmpAb3dE9"));
    EXPECT_EQ(error.display(),
              os_error_message(5) + " (os error 5) at path \"C:\\\\Users\\\\Тест\\\\Programs\\\\Velmora\\\\.tmpAb3dE9\"");
}

TEST(InstallError, ComTextHasUpperCaseCode) {
    EXPECT_EQ(InstallError::com(0x80004003u, "Invalid pointer").display(), "Invalid pointer (0x80004003)");
    // With empty text only the code is shown, without parentheses; 0x1 below is zero-padded to
    // eight digits.
    EXPECT_EQ(InstallError::com(0x8007000Eu, "").display(), "0x8007000E");
    EXPECT_EQ(InstallError::com(0xA0BCDEF1u, "").display(), "0xA0BCDEF1");
    EXPECT_EQ(InstallError::com(0x1u, "x").display(), "x (0x00000001)");
    EXPECT_EQ(InstallError::com(1, "").kind(), InstallErrorKind::Com);
}

Result<int, updater::UpdateError> failing_update() {
    return fail(updater::UpdateError{updater::UpdateError::TimedOut{1800}});
}

Result<void, InstallError> propagate() {
    VELMORA_TRY(failing_update());
    return {};
}

TEST(InstallError, UpdateErrorPropagatesUnchanged) {
    auto result = propagate();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), InstallErrorKind::Update);
    EXPECT_EQ(result.error().display(), "загрузка не уложилась в 1800 с");
}

}  // namespace
}  // namespace velmora::installer
