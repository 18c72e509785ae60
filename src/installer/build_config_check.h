// The text test of the five compiled-in configuration texts, run before they
// are parsed: it names the first faulty field in a Russian message. Pure; any
// thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::installer {

// None when every test passes, else the message of the first failing test, in
// this order: server_url, update_url, the pins, the publisher keys, channel.
std::optional<std::string> check_build_config(std::string_view server_url,
                                              std::span<const std::string_view> server_spki_sha256,
                                              std::string_view update_url,
                                              std::span<const std::string_view> publisher_keys,
                                              std::string_view channel);

}  // namespace velmora::installer
