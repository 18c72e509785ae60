// verify_and_parse and parse_publisher_key on arbitrary input. The first byte
// chooses the mode:
//   0: the rest is "<signature text>\n<manifest>", checked against a fixed key;
//   1: the rest is a manifest that the fuzzer signs itself, so that parsing
//      is reached, with the signature wrapped in white space;
//   otherwise: the rest is a publisher key text.
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "release/base64.h"
#include "release/publisher_key.h"
#include "release/signature.h"

using namespace velmora::release;

namespace {

struct Keys {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    PublisherKey key;

    Keys() {
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = {42};
        crypto_sign_seed_keypair(pk, sk, seed);
        auto parsed = parse_publisher_key(base64_encode(std::span<const std::uint8_t>(pk, sizeof pk)));
        if (!parsed.has_value())
            std::abort();
        key = parsed.value();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys;
    if (size == 0)
        return 0;
    std::uint8_t mode = data[0];
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    PublisherKey list[] = {keys.key};

    if (mode == 0) {
        std::size_t line = text.find('\n');
        std::string_view signature = text.substr(0, line);
        std::span<const std::uint8_t> manifest =
            line == std::string_view::npos ? std::span<const std::uint8_t>() : rest.subspan(line + 1);
        auto result = verify_and_parse(manifest, signature, list);
        // Nothing but the holder of the secret key can make this verify.
        if (result.has_value())
            std::abort();
    } else if (mode == 1) {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, rest.data(), rest.size(), keys.sk);
        std::string signature = " \t" + base64_encode(std::span<const std::uint8_t>(sig, sizeof sig)) + "\r\n";
        auto result = verify_and_parse(rest, signature, list);
        if (!result.has_value() && (result.error().kind == ReleaseError::SignatureMismatch ||
                                    result.error().kind == ReleaseError::BadSignatureEncoding))
            std::abort();
    } else {
        auto key = parse_publisher_key(text);
        if (!key.has_value() && key.error().kind != ReleaseError::BadKey)
            std::abort();
    }
    return 0;
}
