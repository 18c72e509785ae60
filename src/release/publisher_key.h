// PublisherKey: one Ed25519 public key of the release publisher, parsed from
// its base64 text and checked once (a canonical curve point, not of small
// order). Immutable after parsing; share and read it from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "release/error.h"

namespace velmora::release {

struct PublisherKey {
    // The RFC 8032 encoding of the point (y little-endian, sign of x in the
    // top bit); parse_publisher_key has checked that it decodes.
    std::array<std::uint8_t, 32> bytes{};

    friend bool operator==(const PublisherKey&, const PublisherKey&) = default;
};

// Trims Unicode White_Space, decodes strict base64, and checks the point.
// Failures, all BadKey: "открытый ключ не в base64", "открытый ключ не 32
// байта", "не точка кривой Ed25519" (also for a y of p or more, which no
// standard key generation makes), "слабый ключ (малый порядок)".
Result<PublisherKey, ReleaseError> parse_publisher_key(std::string_view text);

}  // namespace velmora::release
