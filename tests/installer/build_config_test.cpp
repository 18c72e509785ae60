/*
 * Tests build_config_from, which first runs the text checks and then parses the texts into a
 * BuildConfig. It also tests the parsers parse_publisher_key_entry, parse_publisher_keys and
 * parse_spki_pins, and build_config for the texts compiled into this build. The result holds
 * either an error string or an optional configuration; the configuration is empty when no update
 * URL is given. Texts owns the strings and builds the BuildConfigTexts views. Because the text
 * checks run first, a parser's own message appears only for keys that pass every text check.
 */
#include "installer/build_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::installer {
namespace {

const std::string kPin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// RFC 8032 section 7.1, test 1: the public key.
const std::string kKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
// The same public key as kKey, written as lowercase hex, so that hex() of the parsed key bytes can
// be compared with it.
const std::string kKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// Passes the text test but fails the key parser.
const std::string kNotAPoint = "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// Both keys pass the text test. Per the cases below, the parser refuses kSmallOrder as a weak key,
// and refuses kLowBitsSet, which differs from kKey only in the character before the padding, as
// not base64.
const std::string kSmallOrder = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
const std::string kLowBitsSet = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURp=";

// Writes two lowercase hex digits per byte, high half first: a byte 0xD7 gives d, then 7.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct Texts {
    std::string server_url = "https://127.0.0.1:47443";
    std::vector<std::string> pins = {kPin};
    std::optional<std::string> update_url = "https://127.0.0.1:47443/updates/";
    std::vector<std::string> keys = {kKey};
    std::string channel = "test";

    // Views into this object; keep it alive while they are used.
    std::vector<std::string_view> pin_views, key_views;
    // The view vectors are refilled on every call, so they match the current pins and keys.
    // update_url is set only when present, which is how a case asks for no update address.
    BuildConfigTexts view() {
        pin_views.assign(pins.begin(), pins.end());
        key_views.assign(keys.begin(), keys.end());
        BuildConfigTexts t;
        t.server_url = server_url;
        t.server_spki_sha256 = pin_views;
        if (update_url)
            t.update_url = *update_url;
        t.publisher_keys = key_views;
        t.channel = channel;
        return t;
    }
};

// Takes Texts by value, so the views made by view() point into this copy, which lives until the
// function returns. A success becomes a marker text, so one EXPECT_EQ can compare both outcomes.
std::string error_of(Texts t) {
    auto result = build_config_from(t.view());
    if (result.has_value())
        return "(no error)";
    return result.error();
}

TEST(BuildConfig, ParsesEveryField) {
    Texts t;
    // An uppercase pin and a lowercase one parse to the same bytes; both are compared with kPin
    // below.
    t.pins = {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", kPin};
    t.keys = {" \t" + kKey + "\n"};  // white space around a key is allowed
    t.channel = "stable";
    auto result = build_config_from(t.view());
    ASSERT_TRUE(result.has_value()) << result.error();
    // The outer has_value is the check's result; the inner one says whether a configuration exists
    // at all.
    ASSERT_TRUE(result.value().has_value());
    const BuildConfig& config = *result.value();
    EXPECT_EQ(config.server_url, "https://127.0.0.1:47443");
    EXPECT_EQ(config.update_url, "https://127.0.0.1:47443/updates/");
    ASSERT_EQ(config.server_spki_sha256.size(), 2u);
    EXPECT_EQ(hex(config.server_spki_sha256[0]), kPin);
    EXPECT_EQ(hex(config.server_spki_sha256[1]), kPin);
    ASSERT_EQ(config.publisher_keys.size(), 1u);
    EXPECT_EQ(hex(config.publisher_keys[0].bytes), kKeyHex);
    EXPECT_EQ(config.channel, release::Channel::Stable);
}

TEST(BuildConfig, NoUpdateAddressMeansNoConfiguration) {
    Texts t;
    t.update_url.reset();
    t.channel = "whatever";  // not even checked
    auto result = build_config_from(t.view());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result.value().has_value());
}

TEST(BuildConfig, TextTestComesBeforeParsing) {
    Texts t;
    t.pins = {" " + kPin};  // parse_pin would trim it; the text test refuses it
    EXPECT_EQ(error_of(t), "server_spki_sha256: « " + kPin + "» — нужно 64 шестнадцатеричные цифры");
    Texts u;
    u.keys = {kNotAPoint};
    // With the channel also wrong, the channel's text message wins over the key the parser would
    // refuse, so parsing starts only after every text check has passed.
    u.channel = "Stable";
    EXPECT_EQ(error_of(u), "channel: «Stable» — test или stable");
}

TEST(BuildConfig, KeysThatOnlyTheParserRefuses) {
    struct Case {
        std::string key;
        std::string error;
    };
    const Case cases[] = {
        {kNotAPoint, "publisher_keys: неверный ключ: не точка кривой Ed25519"},
        {kSmallOrder, "publisher_keys: неверный ключ: слабый ключ (малый порядок)"},
        {kLowBitsSet, "publisher_keys: неверный ключ: открытый ключ не в base64"},
    };
    for (const Case& c : cases) {
        Texts t;
        // A valid key first shows that a later bad key is still found. The single-entry parser
        // gives the same message, so build_config_from passes the parser's text through unchanged.
        t.keys = {kKey, c.key};
        EXPECT_EQ(error_of(t), c.error) << c.key;
        EXPECT_EQ(parse_publisher_key_entry(c.key).error(), c.error);
    }
    auto keys = parse_publisher_keys(std::vector<std::string_view>{kKey, kNotAPoint});
    EXPECT_EQ(keys.error(), "publisher_keys: неверный ключ: не точка кривой Ed25519");
}

TEST(BuildConfig, PinParser) {
    std::vector<std::string_view> texts = {kPin, "zz"};
    // The pin parser's own message quotes the text without the hex-digit explanation that the text
    // check adds.
    EXPECT_EQ(parse_spki_pins(texts).error(), "server_spki_sha256: «zz»");
    auto pins = parse_spki_pins(std::vector<std::string_view>{kPin});
    ASSERT_TRUE(pins.has_value());
    EXPECT_EQ(hex(pins.value().at(0)), kPin);
    // An empty list parses to an empty list; an empty list is refused only by the text check.
    EXPECT_TRUE(parse_spki_pins({}).value().empty());
}

// Returns the file's text with trailing newlines and carriage returns removed. A missing file
// gives an empty string, which the caller treats as nothing to compare.
std::string read_trimmed(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The texts compiled into this build are the throwaway ones the build made.
TEST(BuildConfig, CompiledInConfigurationIsValid) {
    auto result = build_config();
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result.value().has_value());
    const BuildConfig& config = *result.value();
    // In the compiled configuration the update URL is the server URL followed by /updates/.
    EXPECT_EQ(config.update_url, config.server_url + "/updates/");
    EXPECT_EQ(config.channel, release::Channel::Test);
    ASSERT_EQ(config.server_spki_sha256.size(), 1u);
    ASSERT_EQ(config.publisher_keys.size(), 1u);
    const std::string keys = std::string(VELMORA_BINARY_DIR) + "/testkeys/";
    std::string pin = read_trimmed(keys + "pin.hex");
    // When pin.hex is missing or empty, only the counts above are checked.
    if (!pin.empty()) {
        EXPECT_EQ(hex(config.server_spki_sha256[0]), pin);
    }
}

}  // namespace
}  // namespace velmora::installer
