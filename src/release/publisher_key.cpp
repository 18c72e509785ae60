#include "release/publisher_key.h"

#include <sodium.h>

#include <algorithm>

#include "release/base64.h"
#include "release/text.h"

namespace velmora::release {
namespace {

using Point = std::array<std::uint8_t, 32>;

// y, the low 255 bits, must be below p = 2^255 - 19.
bool is_canonical(const Point& p) {
    if ((p[31] & 0x7F) != 0x7F)
        return true;
    for (int i = 30; i >= 1; --i)
        if (p[static_cast<std::size_t>(i)] != 0xFF)
            return true;
    return p[0] < 0xED;
}

}  // namespace

Result<PublisherKey, ReleaseError> parse_publisher_key(std::string_view text) {
    [[maybe_unused]] static const bool sodium_ready = sodium_init() >= 0;
    auto decoded = try_base64_decode(trim_white_space(text));
    if (!decoded)
        return fail(ReleaseError::bad_key("открытый ключ не в base64"));
    if (decoded->size() != 32)
        return fail(ReleaseError::bad_key("открытый ключ не 32 байта"));
    PublisherKey key;
    std::copy(decoded->begin(), decoded->end(), key.bytes.begin());

    // libsodium's point addition decodes both operands (RFC 8032 section
    // 5.1.3) and fails when x has no square root; doubling three times gives
    // [8]P, which is the neutral element exactly for the points of small order.
    Point twice, four, eight;
    if (!is_canonical(key.bytes) || crypto_core_ed25519_add(twice.data(), key.bytes.data(), key.bytes.data()) != 0)
        return fail(ReleaseError::bad_key("не точка кривой Ed25519"));
    if (crypto_core_ed25519_add(four.data(), twice.data(), twice.data()) != 0 ||
        crypto_core_ed25519_add(eight.data(), four.data(), four.data()) != 0)
        return fail(ReleaseError::bad_key("не точка кривой Ed25519"));
    static constexpr Point kNeutral = {1};
    if (eight == kNeutral)
        return fail(ReleaseError::bad_key("слабый ключ (малый порядок)"));
    return key;
}

}  // namespace velmora::release
