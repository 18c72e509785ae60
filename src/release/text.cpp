/*
 * Trims Unicode White_Space from both ends of UTF-8 text and returns a view into the input. The
 * forward loop decodes code points from the front; the backward loop finds the start of the last
 * sequence and decodes it. Each loop stops at the first non-space or undecodable sequence.
 */
#include "release/text.h"

#include <cstddef>
#include <cstdint>

#include "base/utf8.h"

namespace velmora::release {
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step step = decode_utf8(text, begin);
        if (!step.valid || !is_unicode_white_space(step.code_point))
            break;
        begin += step.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence (at most 4 bytes).
        std::size_t start = end - 1;
        // At most three continuation bytes are skipped, never past begin; U+3000, bytes E3 80 80,
        // backs up to E3 with end - start = 3.
        while (start > begin && end - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const Utf8Step step = decode_utf8(text, start);
        // A length mismatch means stray continuation bytes, which end the trim like any invalid
        // sequence.
        if (!step.valid || step.length != end - start || !is_unicode_white_space(step.code_point))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace velmora::release
