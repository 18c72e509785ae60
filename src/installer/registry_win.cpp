/*
 * Wraps the Win32 registry calls the engine needs, converting names and paths from UTF-8 to wide
 * text. On failure, the LSTATUS of each call becomes an operating-system error. Values are built
 * and interpreted through RegistryValue from registry_data. Keys come back as RegistryKey owners,
 * while the write and delete helpers take a raw HKEY, so callers pass the handle of a key they
 * keep open.
 */
#include "installer/registry_win.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/win/utf16.h"

namespace velmora::installer {

// These constants must match the SDK, because value_type is passed straight to RegSetValueExW and
// compared with the type that RegQueryValueExW reports.
static_assert(kRegSz == REG_SZ && kRegExpandSz == REG_EXPAND_SZ && kRegDword == REG_DWORD &&
              kRegMultiSz == REG_MULTI_SZ && kRegQword == REG_QWORD);
static_assert(kErrorBadFileType == ERROR_BAD_FILE_TYPE);
static_assert(kUninstallKeyCreateRights == 0xF003F && kUninstallKeyReadRights == 0x20019 &&
              kRunKeyRights == 0x2001B);

bool is_predefined_key(HKEY key) {
    return static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(key)) >= 0xFFFFFFFF80000000ull;
}

RegistryKey current_user_key() {
    return RegistryKey(HKEY_CURRENT_USER);
}

Result<RegistryKey, InstallError> create_reg_key(HKEY root, std::string_view path, REGSAM rights) {
    std::wstring wide = utf8_to_utf16(path);
    RegistryKey key;
    LSTATUS rc = RegCreateKeyExW(root, wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr,
                                 key.put(), nullptr);
    if (rc != ERROR_SUCCESS)
        return fail(InstallError::os(rc));
    return key;
}

Result<RegistryKey, InstallError> open_reg_key(HKEY root, std::string_view path, REGSAM rights) {
    std::wstring wide = utf8_to_utf16(path);
    RegistryKey key;
    LSTATUS rc = RegOpenKeyExW(root, wide.c_str(), 0, rights, key.put());
    if (rc != ERROR_SUCCESS)
        return fail(InstallError::os(rc));
    return key;
}

Result<std::string, InstallError> query_reg_string(HKEY key, std::string_view name) {
    std::wstring wide = utf8_to_utf16(name);
    // 2048 bytes hold 1023 UTF-16 units plus a terminator, so a typical path value is read in one
    // call.
    std::vector<std::uint8_t> buffer(2048);
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD type = 0;
    for (;;) {
        LSTATUS rc = RegQueryValueExW(key, wide.c_str(), nullptr, &type, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // size now holds what the value needs; it may still grow before the
            // next read, in which case the system asks again.
            // Always grow, so a system that answers "more data" without a
            // larger size can't keep us here.
            buffer.resize(std::max<size_t>(size, buffer.size() * 2));
            size = static_cast<DWORD>(buffer.size());
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return fail(InstallError::os(rc));
        break;
    }
    // Types above REG_QWORD are rejected here; to_string then rejects the non-text types below it,
    // such as REG_DWORD, with the same error 222.
    if (type > REG_QWORD)
        return fail(InstallError::os(ERROR_BAD_FILE_TYPE));
    // After a successful read, size holds the number of bytes actually written, so the vector is
    // cut to the value's real length before to_string strips the trailing NULs.
    buffer.resize(size);
    RegistryValue value{std::move(buffer), static_cast<std::uint8_t>(type)};
    return value.to_string();
}

Result<void, InstallError> set_reg_value(HKEY key, std::string_view name, const RegistryValue& value) {
    std::wstring wide = utf8_to_utf16(name);
    LSTATUS rc = RegSetValueExW(key, wide.c_str(), 0, value.value_type, value.bytes.data(),
                                static_cast<DWORD>(value.bytes.size()));
    if (rc != ERROR_SUCCESS)
        return fail(InstallError::os(rc));
    return {};
}

Result<void, InstallError> set_uninstall_string(HKEY key, std::string_view text) {
    return set_reg_value(key, kUninstallString, RegistryValue::from_string(std::string(text)));
}

Result<void, InstallError> set_reg_dword(HKEY key, std::string_view name) {
    return set_reg_value(key, name, RegistryValue::from_u32(1));
}

Result<void, InstallError> remove_autostart_value(HKEY run_key) {
    std::wstring wide = utf8_to_utf16(kAutostartValueName);
    LSTATUS rc = RegDeleteValueW(run_key, wide.c_str());
    if (rc != ERROR_SUCCESS)
        return fail(InstallError::os(rc));
    return {};
}

Result<void, InstallError> delete_uninstall_key(HKEY root) {
    std::wstring wide = utf8_to_utf16(kUninstallKeyPath);
    // A view flag of 0 deletes the key from the registry view that matches the running process.
    LSTATUS rc = RegDeleteKeyExW(root, wide.c_str(), 0, 0);
    if (rc != ERROR_SUCCESS)
        return fail(InstallError::os(rc));
    return {};
}

}  // namespace velmora::installer
