/*
 * Decodes and encodes UTF-8 one code point at a time, and builds the three lossy converters on
 * those two primitives. Each converter walks its input with decode_utf8 or by surrogate pairs and
 * advances by the length each step reports, so an ill-formed part is consumed once and becomes a
 * single U+FFFD. No state is shared: each function reads its input and writes only its own output.
 */
#include "base/utf8.h"

namespace velmora {

Utf8Step decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return {b0, 1, true};
    // Length and the bounds of the second byte by the lead byte (Unicode,
    // table 3-7): this refuses overlong forms, surrogates and values past
    // U+10FFFF at the second byte already.
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong two-byte forms. The mask keeps
    // the five payload bits; for example, C3 gives 3, and with A9 after it the loop yields 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        // E0 followed by 80..9F would encode a value below U+0800, so its second byte must be at
        // least A0. ED followed by A0..BF would give the surrogates D800..DFFF, so its second byte
        // stops at 9F. In the same way, F0 below 90 would fall under U+10000 and F4 above 8F would
        // pass U+10FFFF.
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return {U'\uFFFD', 1, false};
    }
    for (std::size_t taken = 1; taken < length; ++taken) {
        if (at + taken >= text.size())
            return {U'\uFFFD', taken, false};
        const unsigned char b = byte(taken);
        // Only the second byte has the narrowed range; later bytes may be any continuation byte. A
        // mismatching byte is not counted, so the next step decodes it afresh; for example, E2 41
        // gives U+FFFD of length 1 and then 'A'.
        if (b < (taken == 1 ? lo : 0x80) || b > (taken == 1 ? hi : 0xBF))
            return {U'\uFFFD', taken, false};
        // Payload bits accumulate six at a time: E2 82 AC goes 2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, true};
}

std::size_t encode_utf8(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, encode_utf8(c, bytes));
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = decode_utf8(bytes, i);
        if (step.valid)
            out.append(bytes.data() + i, step.length);
        else
            append_utf8(out, U'\uFFFD');
        // Every step has a length of at least one, so the loop always advances.
        i += step.length;
    }
    return out;
}

std::u16string utf8_to_utf16_lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        const char32_t c = step.code_point;
        // An invalid step already carries U+FFFD, so only the code point matters here. Above the
        // BMP, the offset from 0x10000 is split into its high and low ten bits; for example,
        // U+1F600 gives D83D DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += step.length;
    }
    return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
            const char32_t low = units[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone high surrogate, a high surrogate at the end, or a stray low surrogate reaches
        // this point and becomes U+FFFD, so encode_utf8 never sees a surrogate.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}

}  // namespace velmora
