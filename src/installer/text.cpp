#include "installer/text.h"

#include "base/utf8.h"

namespace velmora::installer {

namespace {

template <class Unit>
std::string decode_utf16(const Unit* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t u = static_cast<char16_t>(units[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            char32_t low = static_cast<char16_t>(units[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ::velmora::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        ::velmora::append_utf8(out, u);
    }
    return out;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string utf16_to_string_lossy(std::u16string_view units) {
    return decode_utf16(units.data(), units.size());
}

#ifdef _WIN32
std::string utf16_to_string_lossy(std::wstring_view units) {
    return decode_utf16(units.data(), units.size());
}

std::string path_display_text(const std::filesystem::path& path) {
    return utf16_to_string_lossy(std::wstring_view(path.native()));
}
#else
std::string path_display_text(const std::filesystem::path& path) {
    return path.native();
}
#endif

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace velmora::installer
