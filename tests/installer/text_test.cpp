/*
 * Checks that equals_ignoring_ascii_case folds only A to Z: non-ASCII capitals stay distinct, and
 * strings of different length never match.
 */
#include "installer/text.h"

#include <gtest/gtest.h>

namespace velmora::installer {
namespace {

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAsciiCapitals) {
    EXPECT_TRUE(equals_ignoring_ascii_case("C:\\Velmora\\KX.EXE", "c:\\velmora\\kx.exe"));
    EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
    EXPECT_FALSE(equals_ignoring_ascii_case("Программы", "программы"));
    EXPECT_FALSE(equals_ignoring_ascii_case("ÄB", "äb"));
    EXPECT_FALSE(equals_ignoring_ascii_case("ab", "abc"));
    EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // '[' is not a capital
    // '@' and '`' also differ only by 0x20, the gap between a capital and its small letter, just
    // below the letter range.
    EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));
}

}  // namespace
}  // namespace velmora::installer
