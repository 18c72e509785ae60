/*
 * Provides two text rules shared by the shortcut and registry checks: a path's UTF-8 text, and a
 * byte comparison that folds only A-Z.
 */
#include "installer/text.h"

#ifdef _WIN32
#include "base/win/utf16.h"
#endif

namespace velmora::installer {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

#ifdef _WIN32
std::string path_display_text(const std::filesystem::path& path) {
    return utf16_to_utf8_lossy(std::wstring_view(path.native()));
}
#else
std::string path_display_text(const std::filesystem::path& path) {
    // On other systems, the native bytes are returned unchanged, with no decoding.
    return path.native();
}
#endif

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Strings of different byte lengths are unequal at once; two empty strings are equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace velmora::installer
