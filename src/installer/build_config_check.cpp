/*
 * Tests the form of the configuration texts without parsing them. Each field has a small
 * predicate: the https prefix, 64 hex digits, base64 of 32 bytes, or one of two channel names.
 * check_build_config applies these predicates in a fixed order and returns the Russian message for
 * the first failing field, with the offending text in guillemets.
 */
#include "installer/build_config_check.h"

#include "release/text.h"

namespace velmora::installer {

namespace {

bool is_https_url(std::string_view url) {
    return url.size() > 8 && url.substr(0, 8) == "https://";
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// 64 is the length of the hex form of 32 bytes; upper- and lower-case digits are both accepted.
bool is_pin_text(std::string_view pin) {
    if (pin.size() != 64)
        return false;
    for (char c : pin) {
        if (!is_hex_digit(c))
            return false;
    }
    return true;
}

// Standard base64 of exactly 32 bytes once white space at the ends is gone.
// The unused low bits of the last character are left to the key parser.
bool is_key_text(std::string_view key) {
    std::string_view text = release::trim_white_space(key);
    if (text.empty() || text.size() % 4 != 0)
        return false;
    size_t pads = 0;
    // Only '=' characters at the end count as pads; an '=' anywhere else fails the character test
    // below.
    while (pads < text.size() && text[text.size() - 1 - pads] == '=')
        ++pads;
    if (pads > 2)
        return false;
    for (size_t i = 0; i + pads < text.size(); ++i) {
        if (!is_base64_char(text[i]))
            return false;
    }
    // Every 4 characters carry 3 bytes, less one per pad. For example, 44 characters with one '='
    // give 44/4×3−1 = 32 and pass, while 44 characters with no pad give 33 and fail.
    return text.size() / 4 * 3 - pads == 32;
}

std::string quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

}  // namespace

std::optional<std::string> check_build_config(std::string_view server_url,
                                              std::span<const std::string_view> server_spki_sha256,
                                              std::string_view update_url,
                                              std::span<const std::string_view> publisher_keys,
                                              std::string_view channel) {
    if (!is_https_url(server_url))
        return "server_url: нужен адрес https://…";
    if (!is_https_url(update_url))
        return "update_url: нужен адрес https://…";
    // An empty list is refused here, because the loop below would otherwise pass it without a
    // test; the publisher keys are treated the same way.
    if (server_spki_sha256.empty())
        return "server_spki_sha256: нужен хотя бы один отпечаток";
    for (std::string_view pin : server_spki_sha256) {
        if (!is_pin_text(pin))
            return "server_spki_sha256: " + quoted(pin) + " — нужно 64 шестнадцатеричные цифры";
    }
    if (publisher_keys.empty())
        return "publisher_keys: нужен хотя бы один ключ";
    for (std::string_view key : publisher_keys) {
        if (!is_key_text(key))
            return "publisher_keys: " + quoted(key) + " — нужен base64 от 32 байт";
    }
    if (channel != "test" && channel != "stable")
        return "channel: " + quoted(channel) + " — test или stable";
    return std::nullopt;
}

}  // namespace velmora::installer
