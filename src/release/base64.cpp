/*
 * Encodes and strictly decodes standard base64 through a 256-entry reverse table built at compile
 * time from the alphabet. Decoding takes four symbols at a time into a 24-bit group, honours '='
 * only in the final quartet, and refuses any symbol outside the alphabet or any nonzero bits that
 * padding drops. Encoding packs up to three bytes per group and pads the tail.
 */
#include "release/base64.h"

#include <algorithm>
#include <array>

namespace velmora::release {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Every byte not in the alphabet maps to kInvalid, including '=' and all bytes above 0x7F, so one
// lookup rejects them.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

// Written here rather than taken from libsodium: sodium_base642bin (1.0.18)
// maps some bytes above 0x7F to alphabet values, so "\xEF\xBF\xBD" (a
// replacement character) decodes instead of failing.
std::optional<std::vector<std::uint8_t>> try_base64_decode(std::string_view text) {
    // Padding is mandatory, so the length must be a multiple of four; empty text passes and gives
    // an empty vector.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding only at the very end: "xx==" or "xxx=".
        std::size_t pad = 0;
        // Only the last quartet may hold '='. An '=' earlier, or in "x===" at position 1, is
        // looked up in the table and fails as kInvalid.
        if (last && text[i + 3] == '=')
            pad = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4 - pad; ++k) {
            std::uint8_t value = kTable[static_cast<unsigned char>(text[i + k])];
            if (value == kInvalid)
                return std::nullopt;
            // Symbol k fills bits 23-18, 17-12, 11-6 and 5-0 of the group in turn.
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * k);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        // With one '=', two bytes come out: "TWE=" gives 0x4D 0x61. "TWF=" would leave bit 6 set
        // in the dropped byte and is refused below.
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(group));
        // The bits past the data must be zero (RFC 4648 section 3.5).
        if ((pad == 2 && (group & 0xFFFF) != 0) || (pad == 1 && (group & 0xFF) != 0))
            return std::nullopt;
    }
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each started triple yields four symbols: 4 bytes give (4+2)/3*4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1)
            group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // A short final group writes '=' for each missing byte; the single byte 0x4D gives "TQ==".
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

}  // namespace velmora::release
