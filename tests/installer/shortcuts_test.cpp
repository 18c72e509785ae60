/*
 * Checks that shortcut_folders builds the Start Menu Programs folder under roaming AppData and
 * puts it before the desktop, adds the desktop only when one is given, and fails with a plain
 * message when roaming is absent.
 */
#include "installer/shortcuts.h"

#include <gtest/gtest.h>

namespace velmora::installer {
namespace {

TEST(ShortcutFolders, StartMenuFirstThenDesktop) {
    const std::filesystem::path roaming = "roaming";
    const std::filesystem::path start_menu = roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs";

    auto both = shortcut_folders(roaming, std::filesystem::path("desk"));
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both.value(), (std::vector<std::filesystem::path>{start_menu, "desk"}));

    auto no_desktop = shortcut_folders(roaming, std::nullopt);
    ASSERT_TRUE(no_desktop.has_value());
    EXPECT_EQ(no_desktop.value(), (std::vector<std::filesystem::path>{start_menu}));

    // The desktop is given here, yet no folder list comes back without roaming.
    auto no_roaming = shortcut_folders(std::nullopt, std::filesystem::path("desk"));
    ASSERT_FALSE(no_roaming.has_value());
    EXPECT_EQ(no_roaming.error().display(), "Нет папки AppData");
    EXPECT_EQ(no_roaming.error().kind(), InstallErrorKind::Message);
}

}  // namespace
}  // namespace velmora::installer
