/*
 * Adapts the char16_t codec of base/utf8 to the wchar_t strings of Win32 by copying or
 * reinterpreting the units; the static_assert guarantees that both types have the same size.
 */
#include "base/win/utf16.h"

namespace velmora {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 texts are UTF-16 units");

std::wstring utf8_to_utf16(std::string_view text) {
    const std::u16string units = utf8_to_utf16_lossy(text);
    return std::wstring(units.begin(), units.end());
}

std::string utf16_to_utf8_lossy(std::wstring_view text) {
    return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace velmora
