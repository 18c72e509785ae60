// Expected registry bytes written out by hand: UTF-16 code units as
// little-endian byte pairs, independent of the encoder under test.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::installer::test {

inline std::vector<std::uint8_t> utf16le(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

}  // namespace velmora::installer::test
