// Registry data of the installation engine that needs no Win32 call: a value
// as type and raw bytes (RegistryValue), how a value reads as text, the
// program's fixed key paths and value names, and the test whether the
// autostart value points to the installed application. The calls that touch
// the registry are in registry_win.h. Pure; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/errors.h"

namespace velmora::installer {

// Registry value types (the values of REG_SZ and the rest).
inline constexpr std::uint8_t kRegSz = 1;
inline constexpr std::uint8_t kRegExpandSz = 2;
inline constexpr std::uint8_t kRegDword = 4;
inline constexpr std::uint8_t kRegMultiSz = 7;
inline constexpr std::uint8_t kRegQword = 11;

// ERROR_BAD_FILE_TYPE: a value of a type that does not read as text.
inline constexpr int kErrorBadFileType = 222;

// All under HKEY_CURRENT_USER.
inline constexpr std::string_view kUninstallKeyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Written by the installed application under the Run key, never by the setup.
inline constexpr std::string_view kAutostartValueName = "Velmora";

// Values of the uninstall entry, in the order register_app writes them.
inline constexpr std::string_view kDisplayName = "DisplayName";
inline constexpr std::string_view kDisplayVersion = "DisplayVersion";
inline constexpr std::string_view kDisplayIcon = "DisplayIcon";
inline constexpr std::string_view kInstallLocation = "InstallLocation";
inline constexpr std::string_view kUninstallString = "UninstallString";
inline constexpr std::string_view kNoModify = "NoModify";
inline constexpr std::string_view kNoRepair = "NoRepair";

struct RegistryValue {
    std::vector<std::uint8_t> bytes;  // exactly as the registry stores them
    std::uint8_t value_type = kRegSz;

    // REG_SZ: the text's UTF-16 code units, little-endian, and one NUL unit.
    // A path goes in as its display text (path_display_text).
    static RegistryValue from_str(std::string_view text);
    static RegistryValue from_string(std::string text);
    // REG_DWORD: the number's 4 bytes, little-endian.
    static RegistryValue from_u32(std::uint32_t value);

    // REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ as text: every NUL at the end
    // removed, inner NULs of REG_MULTI_SZ turned into line feeds, environment
    // references left as they are. Any other type: operating-system error 222.
    Result<std::string, InstallError> to_string() const;
};

// True when the text read is the path in double quotes, ASCII letters
// compared without regard to case; a failed read is false. Nothing is trimmed
// or expanded, and arguments after the quoted path make it unequal.
bool equals_quoted_path(const Result<std::string, InstallError>& read, const std::filesystem::path& path);

}  // namespace velmora::installer
