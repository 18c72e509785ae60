/*
 * Tests Ed25519 verification of release manifests and the parsing of publisher keys, using
 * libsodium, OpenSSL big numbers and fixture files. Signer derives a key pair from a seed filled
 * with one byte, so each seed byte gives a distinct key that is the same on every run, and it
 * produces base64 signatures like those the verifier reads. The verification tests cover the error
 * kinds NoKeys, BadSignatureEncoding and SignatureMismatch, strict base64 framing, byte-exact
 * messages, non-canonical S, small-order points and the equation without the cofactor. They also
 * check that verify_and_parse looks at the signature before the manifest content. Key parsing is
 * checked for its four messages and against an independent computation of the curve equation.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "release/base64.h"
#include "release/publisher_key.h"
#include "release/signature.h"

namespace velmora::release {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each pair of characters becomes one byte, and an odd trailing character is dropped. An empty
// string gives no bytes, which the empty message of the first vector needs.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string read_fixture(const char* name) {
    // Binary mode keeps bytes such as CR unchanged, which the byte-exact signature tests rely on.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR "/tests/release/fixtures/") + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A throwaway signing key made from a fixed seed.
struct Signer {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];

    // sodium_init returns 0 on first success and 1 when already initialised, so only a negative
    // value is a failure. The seed fills every one of crypto_sign_SEEDBYTES with seed_byte, so
    // Signer(1) and Signer(2) give different keys.
    explicit Signer(unsigned char seed_byte) {
        EXPECT_GE(sodium_init(), 0);
        unsigned char seed[crypto_sign_SEEDBYTES];
        std::fill(std::begin(seed), std::end(seed), seed_byte);
        crypto_sign_seed_keypair(pk, sk, seed);
    }
    PublisherKey key() const {
        // The key goes through base64 and parse_publisher_key like a published key, so it passes
        // the same checks.
        auto parsed = parse_publisher_key(base64_encode(std::span<const std::uint8_t>(pk, sizeof pk)));
        EXPECT_TRUE(parsed.has_value());
        return parsed.value();
    }
    Bytes sign_raw(std::span<const std::uint8_t> message) const {
        Bytes sig(crypto_sign_BYTES);
        // The detached signature is 64 bytes, R followed by S, without the message. Passing null
        // skips the length output.
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk);
        return sig;
    }
    std::string sign(std::span<const std::uint8_t> message) const { return base64_encode(sign_raw(message)); }
};

// Reduces a result to "ok" or to the error's debug text, so tests can compare error kinds as
// strings.
std::string kind_of(const Result<void, ReleaseError>& r) { return r.has_value() ? "ok" : r.error().debug(); }

// RFC 8032 section 7.1, tests 1 to 3.
TEST(Signature, Rfc8032TestVectorsVerify) {
    struct Vector {
        const char* pk;
        const char* message;
        const char* signature;
    } vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        auto key = parse_publisher_key(base64_encode(from_hex(v.pk)));
        ASSERT_TRUE(key.has_value()) << v.pk;
        PublisherKey keys[] = {key.value()};
        Bytes message = from_hex(v.message);
        std::string signature = base64_encode(from_hex(v.signature));
        // The vector must verify unchanged. After one zero byte is appended it must give
        // SignatureMismatch rather than an encoding error, because the signature text is
        // untouched.
        EXPECT_EQ(kind_of(verify_signature(message, signature, keys)), "ok") << v.pk;
        message.push_back(0);
        EXPECT_EQ(kind_of(verify_signature(message, signature, keys)), "SignatureMismatch") << v.pk;
    }
}

TEST(Signature, NoKeysBeforeTheSignatureIsLookedAt) {
    // With an empty key list the result is NoKeys whatever the signature text is, even an
    // undecodable one, so the keys are checked before decoding.
    for (const char* signature : {"", "garbage", "   "})
        EXPECT_EQ(kind_of(verify_signature(bytes("{}"), signature, {})), "NoKeys");
}

TEST(Signature, TextMustBeStrictBase64Of64Bytes) {
    Signer signer(1);
    PublisherKey keys[] = {signer.key()};
    Bytes message = bytes("{\"format\": 1}");
    std::string good = signer.sign(message);
    // 64 bytes are 21 full groups of three plus one byte, so the text has 22 × 4 = 88 characters
    // and ends in two pad characters.
    ASSERT_EQ(good.size(), 88u);
    ASSERT_EQ(good.substr(86), "==");

    // Leading and trailing white space is trimmed before decoding, including Unicode spaces and
    // separators.
    for (std::string text : {good, "  " + good + "\n", "\t" + good + "\r\n", "\u3000" + good + "\u2028"})
        EXPECT_EQ(kind_of(verify_signature(message, text, keys)), "ok") << text;

    std::string low_bits = good;
    // The last data symbol carries 2 data bits and 4 zero bits; set one of those.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Index 85 is the last data symbol. OR-ing its alphabet index with 1 turns an 'A' (index 0)
    // into a 'B' (index 1), for example, which changes no decoded byte, so only strict decoding
    // can refuse it.
    low_bits[85] = alphabet[alphabet.find(good[85]) | 1];
    Bytes sixty_three(63, 7), sixty_five(65, 7);
    // Each text is refused as an encoding error rather than a mismatch: white space inside, one or
    // both pad characters cut off, 63 or 65 decoded bytes, empty text, and a non-ASCII prefix.
    std::string refused[] = {
        good.substr(0, 44) + "\n" + good.substr(44),
        good.substr(0, 44) + " " + good.substr(44),
        good.substr(0, 86),
        good.substr(0, 87),
        low_bits,
        base64_encode(sixty_three),
        base64_encode(sixty_five),
        "",
        "\xEF\xBF\xBD" + good.substr(3),  // a replacement character from lenient UTF-8 decoding
    };
    for (const std::string& text : refused)
        EXPECT_EQ(kind_of(verify_signature(message, text, keys)), "BadSignatureEncoding") << text;
}

TEST(Signature, KeysAreTriedInOrderAndNoneMustMatch) {
    Signer first(1), second(2), third(3);
    PublisherKey keys[] = {first.key(), second.key()};
    Bytes message = bytes(read_fixture("manifest.v1.json"));
    // Any key in the list may verify, whatever its position. A key outside the list never does,
    // even one that appears in another list.
    EXPECT_EQ(kind_of(verify_signature(message, second.sign(message), keys)), "ok");
    EXPECT_EQ(kind_of(verify_signature(message, first.sign(message), keys)), "ok");
    EXPECT_EQ(kind_of(verify_signature(message, third.sign(message), keys)), "SignatureMismatch");
    PublisherKey only_first[] = {first.key()};
    EXPECT_EQ(kind_of(verify_signature(message, second.sign(message), only_first)), "SignatureMismatch");
}

TEST(Signature, CoversEveryByteAsServed) {
    Signer signer(4);
    PublisherKey keys[] = {signer.key()};
    Bytes message = bytes(read_fixture("manifest.v1.json"));
    std::string signature = signer.sign(message);
    // Flips the lowest bit of every 37th byte, a sample spread over the whole fixture. Each of
    // these changes must break the signature.
    for (std::size_t i = 0; i < message.size(); i += 37) {
        Bytes changed = message;
        changed[i] ^= 0x01;
        EXPECT_EQ(kind_of(verify_signature(changed, signature, keys)), "SignatureMismatch") << i;
    }
    // Rewritten line endings and one extra trailing newline must both fail, so the message is not
    // normalised before verification.
    Bytes crlf;
    for (std::uint8_t b : message) {
        if (b == '\n')
            crlf.push_back('\r');
        crlf.push_back(b);
    }
    EXPECT_EQ(kind_of(verify_signature(crlf, signature, keys)), "SignatureMismatch");
    Bytes trailing = message;
    trailing.push_back('\n');
    EXPECT_EQ(kind_of(verify_signature(trailing, signature, keys)), "SignatureMismatch");
}

TEST(Signature, NonCanonicalSIsRefused) {
    Signer signer(5);
    PublisherKey keys[] = {signer.key()};
    Bytes message = bytes("release");
    Bytes sig = signer.sign_raw(message);
    // S + L, the same signature in non-canonical form.
    static constexpr std::uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    // Adds L to the little-endian S in the second half of the signature, byte by byte with carry.
    // A canonical S is below L and L is below 2^253, so the sum fits in 32 bytes and the final
    // carry is 0.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned sum = sig[32 + i] + kL[i] + carry;
        sig[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
    // S + L is congruent to S modulo L, so only a range check on S can refuse it. It must be
    // reported as a mismatch.
    EXPECT_EQ(kind_of(verify_signature(message, base64_encode(sig), keys)), "SignatureMismatch");
}

TEST(Signature, SmallOrderKeyAndRAreRefused) {
    // With the neutral element as key and as R, and S = 0, the equation
    // holds for every message; only the small-order rule refuses it.
    PublisherKey neutral;
    // Built directly rather than through parse_publisher_key, which refuses small-order keys, so
    // verify_signature must reject the key on its own.
    neutral.bytes[0] = 1;
    PublisherKey keys[] = {neutral};
    Bytes sig(64, 0);
    // The same byte layout as the key puts the neutral element in R, and the 32 zero bytes after
    // it make S = 0.
    sig[0] = 1;
    EXPECT_EQ(kind_of(verify_signature(bytes("anything"), base64_encode(sig), keys)), "SignatureMismatch");

    // A valid key with a small-order R: R = neutral, S = 0 does not verify
    // either (and would not under any rule), but must not crash.
    Signer signer(6);
    PublisherKey real[] = {signer.key()};
    EXPECT_EQ(kind_of(verify_signature(bytes("anything"), base64_encode(sig), real)), "SignatureMismatch");
}

// With a key that has a torsion part, A' = [a]B + T (T of order 8), a
// signature made honestly satisfies [S]B - [k]A' = R - [k]T: the equation
// without the cofactor holds only when k is a multiple of 8, while the
// cofactored one would hold always. Only the former may verify.
TEST(Signature, EquationIsTheOneWithoutTheCofactor) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char a[32], public_a[32], mixed[32];
    // A random scalar used without clamping, so public_a is exactly [a]B and S can be computed by
    // hand from a below.
    crypto_core_ed25519_scalar_random(a);
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(public_a, a), 0);
    Bytes torsion = from_hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
    // mixed is the key with a torsion part. Parsing must accept it because its order is large.
    ASSERT_EQ(crypto_core_ed25519_add(mixed, public_a, torsion.data()), 0);
    auto key = parse_publisher_key(base64_encode(std::span<const std::uint8_t>(mixed, 32)));
    ASSERT_TRUE(key.has_value());
    PublisherKey keys[] = {key.value()};

    int multiples = 0, others = 0;
    for (int i = 0; i < 64; ++i) {
        Bytes message = bytes("message " + std::to_string(i));
        // Each signature is built by hand the Ed25519 way, with the unclamped a: R = [r]B, k =
        // SHA-512(R, A', message) reduced modulo L, and S = r + k·a.
        unsigned char r[32], R[32], h[64], k[32], ka[32], S[32];
        crypto_core_ed25519_scalar_random(r);
        ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(R, r), 0);
        crypto_hash_sha512_state state;
        crypto_hash_sha512_init(&state);
        crypto_hash_sha512_update(&state, R, 32);
        crypto_hash_sha512_update(&state, mixed, 32);
        crypto_hash_sha512_update(&state, message.data(), message.size());
        crypto_hash_sha512_final(&state, h);
        crypto_core_ed25519_scalar_reduce(k, h);
        crypto_core_ed25519_scalar_mul(ka, k, a);
        crypto_core_ed25519_scalar_add(S, r, ka);
        Bytes sig(R, R + 32);
        sig.insert(sig.end(), S, S + 32);
        // 8 divides 256, so k mod 8 is in the low three bits of the first little-endian byte. [k]T
        // is neutral exactly when k is a multiple of 8, which happens for about one message in
        // eight.
        bool multiple_of_8 = (k[0] & 7) == 0;
        (multiple_of_8 ? multiples : others)++;
        EXPECT_EQ(kind_of(verify_signature(message, base64_encode(sig), keys)), multiple_of_8 ? "ok" : "SignatureMismatch")
            << "k mod 8 = " << (k[0] & 7);
    }
    // multiples may be zero by chance, but at least one signature must check the refusal.
    EXPECT_GT(others, 0);
}

TEST(Signature, VerifyAndParseChecksTheSignatureFirst) {
    Bytes fixture = bytes(read_fixture("manifest.v1.json"));
    std::string fixture_sig = read_fixture("manifest.v1.json.sig");
    auto fixture_key = parse_publisher_key(read_fixture("publisher.pub.b64"));
    ASSERT_TRUE(fixture_key.has_value());
    PublisherKey fixture_keys[] = {fixture_key.value()};
    // The three fixtures are a manifest, its signature and the publisher key that made it, so a
    // real parse yields the fixture's version.
    auto manifest = verify_and_parse(fixture, fixture_sig, fixture_keys);
    ASSERT_TRUE(manifest.has_value()) << manifest.error().debug();
    EXPECT_EQ(to_string(manifest.value().version), "1.4.2-rc.1+build.7");

    Signer signer(7);
    PublisherKey keys[] = {signer.key()};
    std::string bad_digest = read_fixture("manifest.v1.json");
    // Upper-cases the first letter of the hex digest beginning "ba7816". The manifest stays valid
    // JSON but its artifact digest must be refused.
    bad_digest[bad_digest.find("ba7816")] = 'B';
    struct Case {
        std::string manifest;
        bool signed_by_key;
        ReleaseError::Kind kind;
    } cases[] = {
        {"not json at all", true, ReleaseError::Parse},
        {"not json at all", false, ReleaseError::SignatureMismatch},
        {R"({"format": 2})", true, ReleaseError::UnknownFormat},
        {R"({"format": 2})", false, ReleaseError::SignatureMismatch},
        {bad_digest, true, ReleaseError::BadArtifact},
    };
    // Each malformed manifest signed by Signer(8), which is not in the key list, must give
    // SignatureMismatch instead of its content error, so the content is read only after the
    // signature verifies.
    for (const Case& c : cases) {
        Bytes message = bytes(c.manifest);
        std::string signature = c.signed_by_key ? signer.sign(message) : Signer(8).sign(message);
        auto r = verify_and_parse(message, signature, keys);
        ASSERT_FALSE(r.has_value()) << c.manifest;
        EXPECT_EQ(r.error().kind, c.kind) << c.manifest << ": " << r.error().debug();
    }
    // NoKeys comes before everything else, even a valid signature. An empty signature text fails
    // as an encoding error before the manifest is parsed.
    EXPECT_EQ(verify_and_parse(fixture, fixture_sig, {}).error().kind, ReleaseError::NoKeys);
    EXPECT_EQ(verify_and_parse(fixture, "", fixture_keys).error().kind, ReleaseError::BadSignatureEncoding);
}

std::string key_error(std::string_view text) {
    auto r = parse_publisher_key(text);
    // display() gives the full user-facing message, so the cases compare the localised text.
    return r.has_value() ? "ok" : r.error().display();
}

TEST(PublisherKey, ParsingAndItsFourErrors) {
    Signer signer(9);
    std::string text = base64_encode(std::span<const std::uint8_t>(signer.pk, 32));
    ASSERT_EQ(text.size(), 44u);
    // White space around the text, including the no-break space U+00A0, is trimmed before
    // decoding.
    auto key = parse_publisher_key(" \t" + text + "\r\n\u00A0");
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(std::equal(key.value().bytes.begin(), key.value().bytes.end(), signer.pk));

    Bytes neutral(32, 0);
    neutral[0] = 1;
    Bytes no_x(32, 0);
    no_x[0] = 2;  // checked below against the curve equation
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {text.substr(0, 43), "неверный ключ: открытый ключ не в base64"},
        {text.substr(0, 20) + " " + text.substr(20), "неверный ключ: открытый ключ не в base64"},
        {"", "неверный ключ: открытый ключ не 32 байта"},
        {base64_encode(Bytes(31, 9)), "неверный ключ: открытый ключ не 32 байта"},
        {base64_encode(Bytes(33, 9)), "неверный ключ: открытый ключ не 32 байта"},
        {base64_encode(neutral), "неверный ключ: слабый ключ (малый порядок)"},
        {base64_encode(no_x), "неверный ключ: не точка кривой Ed25519"},
    };
    // Four kinds of failure are told apart: not base64, not 32 bytes, small order and not on the
    // curve. An empty string decodes to zero bytes, so it fails on length, not on encoding.
    for (const Case& c : cases)
        EXPECT_EQ(key_error(c.text), c.error) << c.text;
}

TEST(PublisherKey, EverySmallOrderPointIsWeak) {
    // The eight points of order 1, 2, 4 and 8, and the neutral element and
    // the point of order 2 written with the sign bit set.
    const char* points[] = {
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
        "0100000000000000000000000000000000000000000000000000000000000080",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    };
    // All of these must be reported as weak rather than as off the curve, including the variants
    // with the sign bit set.
    for (const char* hex : points)
        EXPECT_EQ(key_error(base64_encode(from_hex(hex))), "неверный ключ: слабый ключ (малый порядок)") << hex;
}

TEST(PublisherKey, MixedOrderKeysAreNotSmallOrder) {
    // A real key plus a point of order 8 has a torsion part but large order.
    Signer signer(10);
    Bytes torsion = from_hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
    Bytes mixed(32);
    // The sum of a valid key and the torsion point is a point of large order, and the parser must
    // accept it.
    ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), signer.pk, torsion.data()), 0);
    EXPECT_EQ(key_error(base64_encode(mixed)), "ok");
}

TEST(PublisherKey, NonCanonicalYIsNotAPoint) {
    // y = p + 2 and y = 2^255 - 1.
    EXPECT_EQ(key_error(base64_encode(from_hex("efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"))),
              "неверный ключ: не точка кривой Ed25519");
    EXPECT_EQ(key_error(base64_encode(from_hex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"))),
              "неверный ключ: не точка кривой Ed25519");
}

// Whether x^2 = (y^2 - 1) / (d y^2 + 1) has a root, computed with OpenSSL's
// big numbers as the reference for the point decoding.
bool has_x(unsigned y_value) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *p = BN_new(), *d = BN_new(), *y = BN_new(), *u = BN_new(), *v = BN_new(), *t = BN_new();
    // p = 2^255 − 19, built by setting bit 255 and subtracting 19.
    BN_set_bit(p, 255);
    BN_sub_word(p, 19);
    // d = -121665 / 121666 mod p
    BN_set_word(t, 121666);
    BN_mod_inverse(t, t, p, ctx);
    BN_set_word(d, 121665);
    BN_mod_mul(d, d, t, p, ctx);
    // Negates d as p − d. This works because BN_mod_mul left d in the range 1 to p − 1.
    BN_sub(d, p, d);
    BN_set_word(y, y_value);
    BN_mod_sqr(t, y, p, ctx);
    BN_copy(u, t);
    // The caller passes y of at least 2, so y² − 1 stays positive and needs no modular reduction.
    BN_sub_word(u, 1);
    BN_mod_mul(v, d, t, p, ctx);
    BN_add_word(v, 1);
    BN_mod_inverse(v, v, p, ctx);
    BN_mod_mul(u, u, v, p, ctx);
    // A square root exists when u is zero or a quadratic residue modulo p, that is, when the
    // Kronecker symbol (u/p) is 1.
    bool root = BN_is_zero(u) || BN_kronecker(u, p, ctx) == 1;
    BN_free(p), BN_free(d), BN_free(y), BN_free(u), BN_free(v), BN_free(t);
    BN_CTX_free(ctx);
    return root;
}

TEST(PublisherKey, PointDecodingAgreesWithTheCurveEquation) {
    int points = 0, non_points = 0;
    // With y below 300 only the two low little-endian bytes are set and the sign bit stays clear.
    // The parser's answer for each y must match has_x.
    for (unsigned y = 2; y < 300; ++y) {
        Bytes encoded(32, 0);
        encoded[0] = static_cast<std::uint8_t>(y & 0xFF);
        encoded[1] = static_cast<std::uint8_t>(y >> 8);
        std::string error = key_error(base64_encode(encoded));
        if (has_x(y)) {
            ++points;
            EXPECT_EQ(error, "ok") << y;
        } else {
            ++non_points;
            EXPECT_EQ(error, "неверный ключ: не точка кривой Ed25519") << y;
        }
    }
    // Roughly half of all y values have a matching x, so the 298 values tried give well over 50 of
    // each kind and both branches are checked.
    EXPECT_GT(points, 50);
    EXPECT_GT(non_points, 50);
}

TEST(PublisherKey, GeneratedKeysAreAlwaysAccepted) {
    for (int i = 0; i < 200; ++i) {
        unsigned char pk[32], sk[64];
        // Random libsodium keys wrapped in newlines must always parse, so no honest key is judged
        // weak or off the curve.
        crypto_sign_keypair(pk, sk);
        std::string text = "\n";
        text += base64_encode(std::span<const std::uint8_t>(pk, 32));
        text += "\n";
        EXPECT_EQ(key_error(text), "ok");
    }
}

}  // namespace
}  // namespace velmora::release
