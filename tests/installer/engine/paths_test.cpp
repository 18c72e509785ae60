/*
 * Checks that same_path_text decides whether two UTF-16 paths are equal from their text alone,
 * component by component, and that same_path gives the same answers for std::filesystem::path
 * values. Each kCases row holds two paths and the expected verdict, and each row is checked in
 * both orders. Separator style, repeated separators, "." and a trailing separator are ignored.
 * Case other than the drive letter, "..", short names, drive-relative and rooted forms, and UNC
 * versus single-backslash prefixes all keep paths apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "installer/paths.h"

namespace velmora::installer {
namespace {

// One table row; same must hold whichever path is passed first.
struct PathCase {
    const char16_t* a;
    const char16_t* b;
    bool same;
};

// The last rows pin down edges: an empty path equals "." because a lone "." counts for nothing,
// but not "\\", whose root stays.
const PathCase kCases[] = {
    {u"C:\\Users\\anna\\AppData\\Local\\Programs\\Velmora", u"C:\\Users\\anna\\AppData\\Local\\Programs\\Velmora", true},
    // Either separator, repeated separators, "." and a trailing separator don't count.
    {u"C:\\Users\\anna\\AppData\\Local\\Programs\\Velmora", u"C:/Users/anna/AppData/Local/Programs/Velmora", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users/anna\\Programs/Velmora", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\\\anna\\Programs\\Velmora", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\anna\\Programs\\Velmora\\", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\anna\\Programs\\Velmora//", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\.\\anna\\Programs\\Velmora\\.", true},
    {u"C:\\", u"C:/", true},
    // The drive letter without regard to case, and nothing else.
    {u"C:\\Users\\anna\\Programs\\Velmora", u"c:\\Users\\anna\\Programs\\Velmora", true},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\Anna\\Programs\\Velmora", false},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\anna\\Programs\\velmora", false},
    {u"C:\\Пользователи\\Анна", u"C:\\пользователи\\Анна", false},
    {u"C:\\Users\\anna\\Programs\\Velmora", u"D:\\Users\\anna\\Programs\\Velmora", false},
    // Nothing is resolved: "..", short names and the current drive stay as written.
    {u"C:\\Users\\anna\\Programs\\Velmora", u"C:\\Users\\anna\\x\\..\\Programs\\Velmora", false},
    {u"C:\\PROGRA~1\\Velmora", u"C:\\Program Files\\Velmora", false},
    {u"C:\\Users\\anna", u"C:Users\\anna", false},
    {u"C:\\Users\\anna", u"\\Users\\anna", false},
    {u"\\Users\\anna", u"Users\\anna", false},
    {u"C:\\", u"C:", false},
    {u"C:\\Users\\anna\\Velmora", u"C:\\Users\\anna\\Velmora ", false},
    // A network path is not a root on the current drive.
    {u"\\\\server\\share\\Velmora", u"//server/share/Velmora", true},
    {u"\\\\server\\share\\Velmora", u"\\\\server\\share\\\\Velmora\\", true},
    {u"\\\\server\\share\\Velmora", u"\\server\\share\\Velmora", false},
    {u"\\\\server\\share\\Velmora", u"\\\\Server\\share\\Velmora", false},
    {u"Velmora\\VelmoraSetup.exe", u"Velmora/./VelmoraSetup.exe", true},
    {u"", u".", true},
    {u"", u"\\", false},
};

TEST(PathEquality, ComponentByComponentOnTextAlone) {
    for (const PathCase& c : kCases) {
        std::u16string a = c.a, b = c.b;
        EXPECT_EQ(same_path_text(a, b), c.same) << std::string(a.begin(), a.end()) << " | "
                                               << std::string(b.begin(), b.end());
        // The reversed call catches a comparison that normalises only one of its arguments.
        EXPECT_EQ(same_path_text(b, a), c.same) << "not symmetric";
    }
}

TEST(PathEquality, OnPathsUsesTheNativeText) {
    // The first pair differs only by drive-letter case, a doubled separator and a trailing
    // separator, so it must match; the second differs in a directory's case, so it must not.
    EXPECT_TRUE(same_path(std::filesystem::path("C:/Users/anna/Velmora/"), std::filesystem::path("c:/Users//anna/Velmora")));
    EXPECT_FALSE(same_path(std::filesystem::path("C:/Users/anna/Velmora"), std::filesystem::path("C:/Users/Anna/Velmora")));
#ifndef _WIN32
    // Bytes that are no UTF-8 are compared as they are, never folded together.
    EXPECT_FALSE(same_path(std::filesystem::path("/tmp/\xff"), std::filesystem::path("/tmp/\xfe")));
    // The same undecodable byte on both sides still matches once the doubled and trailing
    // separators are set aside.
    EXPECT_TRUE(same_path(std::filesystem::path("/tmp/\xff/"), std::filesystem::path("/tmp//\xff")));
#endif
}

}  // namespace
}  // namespace velmora::installer
