// The detached Ed25519 signature of manifest.v1.json (manifest.v1.json.sig:
// base64 of 64 bytes, surrounding white space allowed) and its check against
// the publisher keys, tried in order.
//
// Strict verification: S below the group order, neither R nor the key of
// small order, the cofactorless equation, R compared as bytes. Nothing of the
// manifest is read before its signature verifies. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "release/error.h"
#include "release/manifest.h"
#include "release/publisher_key.h"

namespace velmora::release {

// NoKeys (before the signature is looked at), BadSignatureEncoding, or
// SignatureMismatch when no key verifies; it never says which key failed.
Result<void, ReleaseError> verify_signature(std::span<const std::uint8_t> manifest_bytes,
                                            std::string_view signature_text,
                                            std::span<const PublisherKey> keys);

// verify_signature, then parse_manifest over the same bytes.
Result<Manifest, ReleaseError> verify_and_parse(std::span<const std::uint8_t> manifest_bytes,
                                                std::string_view signature_text,
                                                std::span<const PublisherKey> keys);

}  // namespace velmora::release
