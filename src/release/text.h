// Text helpers for UTF-8 strings: trimming of Unicode White_Space.
// Pure functions; any thread.
#pragma once

#include <string_view>

namespace velmora::release {

// True for the 25 code points with the Unicode White_Space property
// (U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing White_Space characters. Trimming
// stops at the first byte sequence that is not valid UTF-8, which is kept.
std::string_view trim_white_space(std::string_view text);

}  // namespace velmora::release
