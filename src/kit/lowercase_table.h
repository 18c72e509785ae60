// The full Unicode lower-case mapping (generated into lowercase_table.cpp by
// gen_lowercase_table.py from the Unicode Character Database) and a UTF-8
// lower-casing over it. Internal to the kit: nbsp_join compares lower-cased
// words with its word table. Constant data; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace velmora::kit::detail {

// One code point whose lower-case form differs from it; `to[1]` is 0 unless
// the full mapping gives two code points (U+0130 gives "i" and U+0307).
struct LowerMapping {
    char32_t from;
    char32_t to[2];
};

// Sorted by `from`.
extern const std::span<const LowerMapping> kLowerMappings;

// Lower-cases UTF-8 text into `out`, at most `capacity` bytes; returns the
// length written, or capacity + 1 when the result would be longer (the caller
// only wants short words). Bytes that are not valid UTF-8 are kept as they are.
std::size_t lowercase_utf8_bounded(std::string_view text, char* out, std::size_t capacity);

// The whole text lower-cased (for tests and callers without a bound).
std::string lowercase_utf8(std::string_view text);

}  // namespace velmora::kit::detail
