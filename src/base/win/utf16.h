// Conversions between the UTF-8 texts of the program and the UTF-16 texts of
// the Win32 API, by the codec of base/utf8.h. Invalid sequences become
// U+FFFD; nothing fails.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace velmora {

std::wstring utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8_lossy(std::wstring_view text);

}  // namespace velmora
