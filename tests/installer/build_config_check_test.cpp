/*
 * Tests check_build_config, which takes the raw configuration texts and returns nullopt when all
 * of them pass, or the first problem as a message. Texts holds a passing value for every field, so
 * each case breaks one field and expects the message that names it. check() turns the owned
 * strings into the string_view vectors the function takes. The cases fix the order of the checks,
 * the exact https prefix rule, pins of exactly 64 hex digits with no trimming, base64 keys of 32
 * bytes with blanks allowed around them, and a channel of exactly test or stable.
 */
#include "installer/build_config_check.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora::installer {
namespace {

// Both letter cases of hex digits are accepted, as AcceptsTheShippedForms shows by passing the two
// forms side by side.
const std::string kPin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kPinUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
// 44 characters, one "=": base64 of 32 bytes.
const std::string kKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// Defaults that pass every check; each case copies them and changes one field, so any error must
// come from that field.
struct Texts {
    std::string server_url = "https://127.0.0.1:47443";
    std::vector<std::string> pins = {kPin};
    std::string update_url = "https://127.0.0.1:47443/updates/";
    std::vector<std::string> keys = {kKey};
    std::string channel = "test";
};

// The views point into t, which outlives the call, so they stay valid for the whole check.
std::optional<std::string> check(const Texts& t) {
    std::vector<std::string_view> pins(t.pins.begin(), t.pins.end());
    std::vector<std::string_view> keys(t.keys.begin(), t.keys.end());
    return check_build_config(t.server_url, pins, t.update_url, keys, t.channel);
}

TEST(CheckBuildConfig, AcceptsTheShippedForms) {
    EXPECT_EQ(check(Texts{}), std::nullopt);
    Texts t;
    t.pins = {kPinUpper, kPin};
    // Keys may be surrounded by more than ASCII white space: both entries must pass. Pins get no
    // such trimming, as PinsAreExactly64HexDigits shows.
    t.keys = {"  " + kKey + "\r\n", "\xE3\x80\x80" + kKey + "\xC2\xA0"};
    t.channel = "stable";
    t.server_url = "https://x";
    EXPECT_EQ(check(t), std::nullopt);
}

TEST(CheckBuildConfig, UrlsMustStartWithHttps) {
    struct Case {
        std::string url;
        bool ok;
    };
    // A URL needs at least one character after the prefix. The prefix is matched with its exact
    // case and at the very start of the text, so a leading blank fails too.
    const Case cases[] = {
        {"https://", false},          // exactly the prefix
        {"https://a", true},          // one more character
        {"HTTPS://127.0.0.1", false}, // case matters
        {"http://127.0.0.1", false},
        {" https://127.0.0.1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Texts server;
        server.server_url = c.url;
        Texts update;
        update.update_url = c.url;
        if (c.ok) {
            EXPECT_EQ(check(server), std::nullopt) << c.url;
            EXPECT_EQ(check(update), std::nullopt) << c.url;
        } else {
            EXPECT_EQ(check(server), "server_url: нужен адрес https://…") << c.url;
            EXPECT_EQ(check(update), "update_url: нужен адрес https://…") << c.url;
        }
    }
}

// Every field is broken at once, then repaired one at a time. Each message in turn fixes the order
// the checks run in: server URL, update URL, pins, keys, channel.
TEST(CheckBuildConfig, FirstFailingTestWins) {
    Texts t;
    t.server_url = "ftp://a";
    t.update_url = "ftp://b";
    t.pins = {};
    t.keys = {};
    t.channel = "Test";
    EXPECT_EQ(check(t), "server_url: нужен адрес https://…");
    t.server_url = "https://a";
    EXPECT_EQ(check(t), "update_url: нужен адрес https://…");
    t.update_url = "https://b/";
    EXPECT_EQ(check(t), "server_spki_sha256: нужен хотя бы один отпечаток");
    t.pins = {kPin};
    EXPECT_EQ(check(t), "publisher_keys: нужен хотя бы один ключ");
    t.keys = {kKey};
    EXPECT_EQ(check(t), "channel: «Test» — test или stable");
}

// The message quotes the pin exactly as given, so a leading space or trailing newline appears
// inside the quotes.
TEST(CheckBuildConfig, PinsAreExactly64HexDigits) {
    const std::string bad[] = {
        " " + kPin,                       // 65 bytes: nothing is trimmed
        kPin + "\n",
        kPin.substr(0, 63),
        kPin + "0",
        kPin.substr(0, 63) + "+",
        kPin.substr(0, 63) + "g",
        "",
        kPin.substr(0, 62) + "\xC3\xA9",  // 64 bytes, not all digits
    };
    // Each bad pin on its own must give the length-and-digits message with its own text quoted.
    for (const std::string& pin : bad) {
        Texts t;
        t.pins = {pin};
        EXPECT_EQ(check(t), "server_spki_sha256: «" + pin + "» — нужно 64 шестнадцатеричные цифры") << pin;
    }
    // Only the first bad pin is named.
    Texts t;
    t.pins = {kPin, "second", "third"};
    EXPECT_EQ(check(t), "server_spki_sha256: «second» — нужно 64 шестнадцатеричные цифры");
}

TEST(CheckBuildConfig, KeysAreBase64Of32Bytes) {
    // The rows cover the decoded length (33 and 31 bytes), the count and place of padding, a
    // length not divisible by four, a character outside the standard alphabet, an inner blank and
    // a doubled key.
    const std::string bad[] = {
        "",
        "   ",
        kKey.substr(0, 43) + "A",                 // no "=": 33 bytes
        kKey.substr(0, 42) + "==",                // 31 bytes
        "====",                                   // more than two "="
        kKey.substr(0, 40) + "====",
        kKey.substr(0, 43),                       // not a multiple of 4
        kKey.substr(0, 10) + "-" + kKey.substr(11),  // URL-safe alphabet
        kKey.substr(0, 10) + "=" + kKey.substr(11),  // "=" inside
        kKey.substr(0, 20) + " " + kKey.substr(21),  // blank inside
        kKey + kKey,
    };
    for (const std::string& key : bad) {
        Texts t;
        t.keys = {key};
        EXPECT_EQ(check(t), "publisher_keys: «" + key + "» — нужен base64 от 32 байт") << key;
    }
    // The quoted text is the key as given, white space included.
    Texts t;
    t.keys = {kKey, " x\n"};
    EXPECT_EQ(check(t), "publisher_keys: « x\n» — нужен base64 от 32 байт");
}

TEST(CheckBuildConfig, ChannelIsExactlyTestOrStable) {
    // Matching is exact: a different case, a blank on either side, an empty text or another name
    // all give the channel message.
    for (const char* channel : {"Test", "stable ", " test", "STABLE", "", "beta"}) {
        Texts t;
        t.channel = channel;
        EXPECT_EQ(check(t), "channel: «" + std::string(channel) + "» — test или stable");
    }
}

}  // namespace
}  // namespace velmora::installer
