// The setup program's command line: what main decides from its arguments.
//
// Only the first argument chooses a mode, compared byte for byte; the
// screenshot form needs exactly four arguments. Nothing here can fail: an
// unrecognised command line is the ordinary installation. Pure values; any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::setup {

// "Velmora Setup <version>\n", printed by --version; the version is
// installer::kSetupVersion, which also gives the footer caption and the
// lowest release installed.
std::string version_line();

struct ScreenshotRequest {
    std::string screen;           // "consent", "progress", "done"; anything else is the welcome screen
    std::filesystem::path path;   // where the image goes; the extension picks the format
    bool operator==(const ScreenshotRequest&) const = default;
};

struct StartOptions {
    bool uninstall = false;
    std::optional<ScreenshotRequest> screenshot;
    bool operator==(const StartOptions&) const = default;
};

enum class CommandKind : std::uint8_t {
    PrintIconLicense,
    PrintVersion,
    Run,  // open the wizard with `options`
};

struct Command {
    CommandKind kind = CommandKind::Run;
    StartOptions options;
};

// Arguments without the program name, UTF-8.
Command parse_command_line(std::span<const std::string> args);

}  // namespace velmora::setup
