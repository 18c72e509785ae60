// VelmoraSetup.exe: reads the command line, prints for --version and
// --icon-license, and otherwise runs the wizard window until it quits.
#include "ui/win/windows_include.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/win/utf16.h"
#include "kit/icons.h"
#include "setup/command_line.h"
#include "setup/win/setup_window.h"
#include "ui/win/app.h"

namespace {

// Index 0 is skipped because it is the program path. CommandLineToArgvW splits the line by Windows
// quoting rules. If it fails, the result is no arguments; the array it allocates must be released
// with LocalFree.
std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(velmora::utf16_to_utf8_lossy(argv[i]));
    LocalFree(argv);
    return args;
}

}  // namespace

int main() {
    using namespace velmora::setup;
    const std::vector<std::string> args = arguments();
    // The print commands return before any window or application is created.
    const Command command = parse_command_line(args);
    switch (command.kind) {
        case CommandKind::PrintIconLicense:
            print_to_user(velmora::kit::icon_license_text());
            return 0;
        case CommandKind::PrintVersion:
            print_to_user(version_line());
            return 0;
        case CommandKind::Run:
            break;
    }

    // The screenshot task writes the exit code into outcome, and main reads it after run returns.
    RunOutcome outcome;
    velmora::ui::Application app(velmora::kit::IconAssets::source());
    auto ran = app.run([&](velmora::ui::Application& a) { open_setup_window(a, command.options, outcome); });
    // fatal_error does not return. In screenshot mode it skips the message box, so an unattended
    // run is not blocked by a dialog.
    if (!ran.has_value())
        fatal_error("Не удалось запустить интерфейс Velmora: " + ran.error().display(),
                    command.options.screenshot.has_value());
    return outcome.exit_code;
}
