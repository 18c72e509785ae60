/*
 * Asks the shell for a known folder's path and returns it as an optional path with no error
 * detail. Each of the three named helpers passes one fixed folder id. Any result other than S_OK
 * gives nullopt, even another success code, so callers only ever see a path or nothing.
 */
#include "installer/known_folders_win.h"

#include <knownfolders.h>

#include <string>

#include "base/win/unique_handle.h"

namespace velmora::installer {

std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id) {
    CoTaskMemPtr<wchar_t> buffer;
    HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, buffer.put());
    if (hr != S_OK)
        return std::nullopt;
    // The UTF-16 units as they are, without decoding.
    return std::filesystem::path(std::wstring(buffer.get(), static_cast<size_t>(lstrlenW(buffer.get()))));
}

std::optional<std::filesystem::path> local_app_data_dir() {
    return known_folder_path(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
    return known_folder_path(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> desktop_dir() {
    return known_folder_path(FOLDERID_Desktop);
}

}  // namespace velmora::installer
