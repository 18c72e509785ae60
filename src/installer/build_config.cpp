/*
 * Turns the compiled-in texts into a BuildConfig. build_config_from first runs check_build_config
 * over the raw texts, and only then the pin, key and channel parsers. They fill a local
 * BuildConfig that is returned only when every step succeeds. Each parser stops at its first
 * failure with a text that names the field, and VELMORA_TRY passes that text up unchanged.
 */
#include "installer/build_config.h"

#include <velmora/build_config_texts.h>

#include "installer/build_config_check.h"

namespace velmora::installer {

BuildConfigTexts compiled_build_config_texts() {
    BuildConfigTexts texts;
    texts.server_url = build_texts::server_url;
    texts.server_spki_sha256 = build_texts::server_spki_sha256;
    // The update address is set only when it is non-empty. Leaving the optional empty makes
    // build_config_from report a build without updates instead of failing the https test.
    if (!build_texts::update_url.empty())
        texts.update_url = build_texts::update_url;
    texts.publisher_keys = build_texts::publisher_keys;
    texts.channel = build_texts::channel;
    return texts;
}

Result<std::vector<updater::Pin>, std::string> parse_spki_pins(std::span<const std::string_view> texts) {
    std::vector<updater::Pin> pins;
    pins.reserve(texts.size());
    for (std::string_view text : texts) {
        std::optional<updater::Pin> pin = updater::parse_pin(text);
        if (!pin)
            return fail("server_spki_sha256: «" + std::string(text) + "»");
        pins.push_back(*pin);
    }
    return pins;
}

Result<release::PublisherKey, std::string> parse_publisher_key_entry(std::string_view text) {
    auto key = release::parse_publisher_key(text);
    if (!key.has_value())
        return fail("publisher_keys: " + key.error().display());
    return key.value();
}

Result<std::vector<release::PublisherKey>, std::string> parse_publisher_keys(
    std::span<const std::string_view> texts) {
    std::vector<release::PublisherKey> keys;
    keys.reserve(texts.size());
    for (std::string_view text : texts)
        keys.push_back(VELMORA_TRY(parse_publisher_key_entry(text)));
    return keys;
}

Result<std::optional<BuildConfig>, std::string> build_config_from(const BuildConfigTexts& texts) {
    if (!texts.update_url)
        return std::optional<BuildConfig>();
    if (auto message = check_build_config(texts.server_url, texts.server_spki_sha256, *texts.update_url,
                                          texts.publisher_keys, texts.channel))
        return fail(std::move(*message));
    BuildConfig config;
    config.update_url = std::string(*texts.update_url);
    config.server_spki_sha256 = VELMORA_TRY(parse_spki_pins(texts.server_spki_sha256));
    config.publisher_keys = VELMORA_TRY(parse_publisher_keys(texts.publisher_keys));
    // check_build_config already allows only test and stable. channel_from_str is still consulted,
    // and its error text gets the field name in front.
    auto channel = release::channel_from_str(texts.channel);
    if (!channel.has_value())
        return fail("channel: " + channel.error());
    config.channel = channel.value();
    config.server_url = std::string(texts.server_url);
    return std::optional<BuildConfig>(std::move(config));
}

Result<std::optional<BuildConfig>, std::string> build_config() {
    return build_config_from(compiled_build_config_texts());
}

}  // namespace velmora::installer
