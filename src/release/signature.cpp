/*
 * Checks a detached base64 signature over the manifest bytes against each publisher key, and in
 * verify_and_parse hands the same bytes to parse_manifest only after success. The key list is
 * checked first, then the signature text is trimmed and decoded, then keys are tried in order
 * until one verifies.
 */
#include "release/signature.h"

#include <sodium.h>

#include "release/base64.h"
#include "release/text.h"

namespace velmora::release {

Result<void, ReleaseError> verify_signature(std::span<const std::uint8_t> manifest_bytes,
                                            std::string_view signature_text,
                                            std::span<const PublisherKey> keys) {
    // The function-local static runs sodium_init once, on the first call, with the thread-safe
    // initialisation of C++ statics.
    [[maybe_unused]] static const bool sodium_ready = sodium_init() >= 0;
    if (keys.empty())
        return fail(ReleaseError::no_keys());
    auto signature = try_base64_decode(trim_white_space(signature_text));
    // A decode failure and any length other than 64 bytes give the same error.
    if (!signature || signature->size() != crypto_sign_BYTES)
        return fail(ReleaseError::bad_signature_encoding());
    // libsodium's verification is the strict one: S below L, R and the key
    // not of small order, no cofactor, R compared as bytes.
    for (const PublisherKey& key : keys)
        if (crypto_sign_verify_detached(signature->data(), manifest_bytes.data(), manifest_bytes.size(),
                                        key.bytes.data()) == 0)
            return {};
    return fail(ReleaseError::signature_mismatch());
}

Result<Manifest, ReleaseError> verify_and_parse(std::span<const std::uint8_t> manifest_bytes,
                                                std::string_view signature_text,
                                                std::span<const PublisherKey> keys) {
    // On a failed check the signature error is returned and parse_manifest never sees the bytes.
    VELMORA_TRY(verify_signature(manifest_bytes, signature_text, keys));
    return parse_manifest(manifest_bytes);
}

}  // namespace velmora::release
