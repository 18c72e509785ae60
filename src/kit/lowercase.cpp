/*
 * Lower-cases UTF-8 in one pass shared by a bounded writer and an unbounded one. lowercase_pieces
 * decodes each code point, maps ASCII by arithmetic and other code points through a binary search
 * in kLowerMappings, re-encodes the result and hands each piece to a sink that can stop the walk.
 */
#include <algorithm>

#include "base/utf8.h"
#include "kit/lowercase_table.h"

namespace velmora::kit::detail {
namespace {

// A binary search, which relies on the table being sorted by from; a code point with no exact
// entry stays as it is.
const LowerMapping* find_mapping(char32_t cp) {
    const auto it = std::lower_bound(kLowerMappings.begin(), kLowerMappings.end(), cp,
                                     [](const LowerMapping& m, char32_t c) { return m.from < c; });
    return it != kLowerMappings.end() && it->from == cp ? &*it : nullptr;
}

// Calls sink(bytes, length) for each piece of the lower-cased text; stops
// early when sink returns false.
template <class Sink>
void lowercase_pieces(std::string_view text, Sink&& sink) {
    // Room for two code points of up to four bytes each.
    char buffer[8];
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Step step = decode_utf8(text, i);
        // An invalid byte is passed through alone and decoding resumes at the next byte, so one
        // bad byte does not swallow the text after it.
        if (!step.valid) {
            if (!sink(text.data() + i, 1)) return;
            ++i;
            continue;
        }
        const char32_t cp = step.code_point;
        i += step.length;
        const LowerMapping* m = cp < 0x80 ? nullptr : find_mapping(cp);
        std::size_t len = 0;
        if (cp < 0x80) {
            buffer[0] = static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
            len = 1;
        } else if (m == nullptr) {
            len = encode_utf8(cp, buffer);
        } else {
            len = encode_utf8(m->to[0], buffer);
            // For example, U+0130 becomes "i" plus U+0307: 1 + 2 = 3 bytes.
            if (m->to[1] != 0) len += encode_utf8(m->to[1], buffer + len);
        }
        if (!sink(buffer, len)) return;
    }
}

}  // namespace

std::size_t lowercase_utf8_bounded(std::string_view text, char* out, std::size_t capacity) {
    std::size_t written = 0;
    bool over = false;
    lowercase_pieces(text, [&](const char* bytes, std::size_t len) {
        // A piece that does not fit is not written partly. With capacity 6, three Cyrillic letters
        // (6 bytes) fit; a fourth stops the walk and the result is 7.
        if (written + len > capacity) {
            over = true;
            return false;
        }
        std::copy_n(bytes, len, out + written);
        written += len;
        return true;
    });
    return over ? capacity + 1 : written;
}

std::string lowercase_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    lowercase_pieces(text, [&](const char* bytes, std::size_t len) {
        result.append(bytes, len);
        return true;
    });
    return result;
}

}  // namespace velmora::kit::detail
