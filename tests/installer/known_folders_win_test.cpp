/*
 * Checks that the known-folder lookups return existing absolute directories for the current user,
 * and that an id the system does not know yields std::nullopt.
 */
#include "installer/known_folders_win.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora::installer {
namespace {

TEST(KnownFolders, UserFoldersExist) {
    for (auto lookup : {local_app_data_dir, roaming_app_data_dir, desktop_dir}) {
        auto folder = lookup();
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(folder->is_absolute()) << folder->string();
        EXPECT_TRUE(std::filesystem::is_directory(*folder)) << folder->string();
    }
    // Local and roaming application data must resolve to different folders.
    EXPECT_NE(local_app_data_dir(), roaming_app_data_dir());
}

TEST(KnownFolders, UnknownFolderIsNone) {
    // Not a known folder id: the system refuses it.
    const KNOWNFOLDERID unknown = {0x0badf00d, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(known_folder_path(unknown), std::nullopt);
}

}  // namespace
}  // namespace velmora::installer
