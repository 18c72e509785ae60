// The release channel a manifest is published on and a client follows.
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::release {

enum class Channel : std::uint8_t { Test = 0, Stable = 1 };

// "test" or "stable": the JSON text, channel_from_str's input and the
// display text.
std::string_view to_string(Channel channel);

// "Test" or "Stable".
std::string_view debug_name(Channel channel);

// Exactly "test" or "stable" (not trimmed, case matters); any other text
// gives "неизвестный канал «{text}» (test | stable)".
Result<Channel, std::string> channel_from_str(std::string_view text);

}  // namespace velmora::release
