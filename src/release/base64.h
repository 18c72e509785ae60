// Base64 in the standard alphabet (RFC 4648 section 4) with strict decoding:
// canonical "=" padding required, no character outside the alphabet (no
// blanks or line breaks), and zero low bits in the last symbol (RFC 4648
// section 3.5). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::release {

// The decoded bytes, or none when the text is not strict base64.
std::optional<std::vector<std::uint8_t>> try_base64_decode(std::string_view text);

// Padded base64 of the bytes.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace velmora::release
