#include <algorithm>

#include "kit/lowercase_table.h"

namespace velmora::kit::detail {
namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0
// when the bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::size_t encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

const LowerMapping* find_mapping(char32_t cp) {
    const auto it = std::lower_bound(kLowerMappings.begin(), kLowerMappings.end(), cp,
                                     [](const LowerMapping& m, char32_t c) { return m.from < c; });
    return it != kLowerMappings.end() && it->from == cp ? &*it : nullptr;
}

// Calls sink(bytes, length) for each piece of the lower-cased text; stops
// early when sink returns false.
template <class Sink>
void lowercase_pieces(std::string_view text, Sink&& sink) {
    char buffer[8];
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t n = decode(text, i, cp);
        if (n == 0) {
            if (!sink(text.data() + i, 1)) return;
            ++i;
            continue;
        }
        i += n;
        const LowerMapping* m = cp < 0x80 ? nullptr : find_mapping(cp);
        std::size_t len = 0;
        if (cp < 0x80) {
            buffer[0] = static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
            len = 1;
        } else if (m == nullptr) {
            len = encode(cp, buffer);
        } else {
            len = encode(m->to[0], buffer);
            if (m->to[1] != 0) len += encode(m->to[1], buffer + len);
        }
        if (!sink(buffer, len)) return;
    }
}

}  // namespace

std::size_t lowercase_utf8_bounded(std::string_view text, char* out, std::size_t capacity) {
    std::size_t written = 0;
    bool over = false;
    lowercase_pieces(text, [&](const char* bytes, std::size_t len) {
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
