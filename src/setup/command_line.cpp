/*
 * Maps the setup program's arguments to a Command: a print mode, uninstall, or a screenshot
 * request, and Run with default options for anything else.
 */
#include "setup/command_line.h"

#include "installer/install.h"

namespace velmora::setup {

std::string version_line() { return "Velmora Setup " + std::string(installer::kSetupVersion) + "\n"; }

Command parse_command_line(std::span<const std::string> args) {
    Command command;
    // Arguments after the first are ignored, except by "--screen", which with any count other than
    // four, or without "--shot" third, becomes an ordinary run.
    if (args.empty()) return command;
    const std::string& first = args[0];
    if (first == "--icon-license") {
        command.kind = CommandKind::PrintIconLicense;
    } else if (first == "--version") {
        command.kind = CommandKind::PrintVersion;
    } else if (first == "--uninstall") {
        command.options.uninstall = true;
    } else if (first == "--screen" && args.size() == 4 && args[2] == "--shot") {
        // The path comes from UTF-8; u8path keeps Cyrillic names intact on Windows.
        command.options.screenshot = ScreenshotRequest{
            args[1], std::filesystem::path(std::u8string(args[3].begin(), args[3].end()))};
    }
    return command;
}

}  // namespace velmora::setup
