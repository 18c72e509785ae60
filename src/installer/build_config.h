// The build configuration: the five texts compiled into the program (server
// address, pins of the server's public key, base address of the update files,
// publisher keys, channel), checked and parsed afresh on every call. There is
// no cache and no other source of configuration. Any thread; keeps no state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "release/channel.h"
#include "release/publisher_key.h"
#include "updater/transport.h"

namespace velmora::installer {

struct BuildConfig {
    std::string server_url;                          // checked, otherwise unused
    std::vector<updater::Pin> server_spki_sha256;    // for the HTTPS agent
    std::string update_url;                          // ends in "/"
    std::vector<release::PublisherKey> publisher_keys;
    release::Channel channel = release::Channel::Test;
};

// The raw texts, in the order of BuildConfig's fields.
struct BuildConfigTexts {
    std::string_view server_url;
    std::span<const std::string_view> server_spki_sha256;
    // None: a build made without an update address.
    std::optional<std::string_view> update_url;
    std::span<const std::string_view> publisher_keys;
    std::string_view channel;
};

// The texts compiled into this build; an empty update address counts as none.
BuildConfigTexts compiled_build_config_texts();

// check_build_config, then the parsers of the update client and the release
// library. An error text names the field; none means the build has no update
// address; nothing partial is ever returned.
Result<std::optional<BuildConfig>, std::string> build_config_from(const BuildConfigTexts& texts);

// build_config_from(compiled_build_config_texts()).
Result<std::optional<BuildConfig>, std::string> build_config();

// Each text through parse_pin, in order; the first refused one gives
// "server_spki_sha256: «{text}»".
Result<std::vector<updater::Pin>, std::string> parse_spki_pins(std::span<const std::string_view> texts);

// Each text through parse_publisher_key_entry, in order, stopping at the first failure.
Result<std::vector<release::PublisherKey>, std::string> parse_publisher_keys(
    std::span<const std::string_view> texts);

// parse_publisher_key; a failure gives "publisher_keys: {ReleaseError text}".
Result<release::PublisherKey, std::string> parse_publisher_key_entry(std::string_view text);

}  // namespace velmora::installer
