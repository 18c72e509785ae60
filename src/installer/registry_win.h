// The engine's thin layer over the registry of the current user: keys that
// close themselves (RegistryKey), reading a value as text, writing text and
// 32-bit values, and deleting the autostart value and the uninstall entry.
// Every failing call gives its Win32 code as an operating-system error.
//
// Names and paths are UTF-8 and go to the system as UTF-16 with one NUL.
// Called from the job's worker thread; keys are owned by whoever opened them
// and dropped when the step that needed them ends.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/win/unique_handle.h"
#include "installer/errors.h"
#include "installer/registry_data.h"

namespace velmora::installer {

// HKEY_CURRENT_USER and its siblings: every handle value from
// 0xFFFFFFFF80000000 upward (as a 64-bit value). They are never closed.
bool is_predefined_key(HKEY key);

struct RegistryKeyTraits {
    using pointer = HKEY;
    static HKEY invalid() { return nullptr; }
    static void close(HKEY key) {
        if (!is_predefined_key(key))
            RegCloseKey(key);  // a failure to close is of no use to anyone
    }
};

// An open key, closed with RegCloseKey when dropped (predefined roots never).
using RegistryKey = UniqueResource<RegistryKeyTraits>;

// The root HKEY_CURRENT_USER as a key, without opening anything.
RegistryKey current_user_key();

// Access rights the engine uses.
inline constexpr REGSAM kUninstallKeyCreateRights = KEY_ALL_ACCESS;     // 0xF003F
inline constexpr REGSAM kUninstallKeyReadRights = KEY_READ;             // 0x20019
inline constexpr REGSAM kRunKeyRights = KEY_READ | KEY_SET_VALUE;       // 0x2001B

// RegCreateKeyExW with REG_OPTION_NON_VOLATILE; an existing key is opened.
Result<RegistryKey, InstallError> create_reg_key(HKEY root, std::string_view path, REGSAM rights);
// RegOpenKeyExW.
Result<RegistryKey, InstallError> open_reg_key(HKEY root, std::string_view path, REGSAM rights);

// The value as text (RegistryValue::to_string). The first read uses a
// 2048-byte buffer, which grows to the size the system asks for on
// ERROR_MORE_DATA. A type above REG_QWORD is operating-system error 222.
Result<std::string, InstallError> query_reg_string(HKEY key, std::string_view name);

Result<void, InstallError> set_reg_value(HKEY key, std::string_view name, const RegistryValue& value);
// "UninstallString" as REG_SZ.
Result<void, InstallError> set_uninstall_string(HKEY key, std::string_view text);
// The REG_DWORD 1 (NoModify, NoRepair).
Result<void, InstallError> set_reg_dword(HKEY key, std::string_view name);

// Deletes the value "Velmora" of the given (Run) key; a missing value is the
// system's file-not-found error (2).
Result<void, InstallError> remove_autostart_value(HKEY run_key);
// Deletes the uninstall entry below the root (it has no subkeys).
Result<void, InstallError> delete_uninstall_key(HKEY root);

}  // namespace velmora::installer
