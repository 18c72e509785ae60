/*
 * Converts a Channel to its lower-case wire text or its capitalised debug name, and parses the
 * wire text back by exact, case-sensitive comparison.
 */
#include "release/channel.h"

namespace velmora::release {

std::string_view to_string(Channel channel) {
    switch (channel) {
    case Channel::Test: return "test";
    case Channel::Stable: return "stable";
    }
    // Reached only for a value outside the enum, such as a cast from a stray integer; it falls
    // back to the test text.
    return "test";
}

std::string_view debug_name(Channel channel) {
    switch (channel) {
    case Channel::Test: return "Test";
    case Channel::Stable: return "Stable";
    }
    return "Test";
}

Result<Channel, std::string> channel_from_str(std::string_view text) {
    if (text == "test")
        return Channel::Test;
    if (text == "stable")
        return Channel::Stable;
    // Any other text, such as "Stable" or " test", fails with a message that quotes the input as
    // given.
    return fail("неизвестный канал «" + std::string(text) + "» (test | stable)");
}

}  // namespace velmora::release
