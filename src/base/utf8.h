// The program's one UTF-8 and UTF-16 codec: decoding a sequence, encoding a
// code point, and the lossy conversions between bytes from outside (the
// network, the registry, the system), UTF-8 text and UTF-16 units. Every
// ill-formed part becomes U+FFFD; nothing fails. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// One step of decoding at a byte offset. A well-formed sequence (shortest
// form, no surrogate, at most U+10FFFF) gives its code point and length;
// anything else gives U+FFFD, valid = false and the length of its longest
// prefix that could have begun a sequence (at least one byte), as Unicode
// recommends for replacement.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 0;
    bool valid = false;
};

// `at` must be below text.size().
Utf8Step decode_utf8(std::string_view text, std::size_t at);

// Writes the UTF-8 form of a code point (U+0000 to U+10FFFF; the caller
// replaces surrogates and larger values with U+FFFD first) and gives its
// length, 1 to 4.
std::size_t encode_utf8(char32_t code_point, char out[4]);
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8 text, each ill-formed part replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 to UTF-16 units, each ill-formed part replaced by U+FFFD.
std::u16string utf8_to_utf16_lossy(std::string_view text);

// UTF-16 units to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

}  // namespace velmora
