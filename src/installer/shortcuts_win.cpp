/*
 * Creates or removes the application's shell links through COM. update_shortcuts looks up the
 * folders, and update_shortcuts_in sets up COM on the calling thread and walks the folders in
 * order. For each folder, update_folder makes a fresh ShellLink object and its IPersistFile
 * interface, then hands both to create_link or remove_link. Nothing is kept between folders, and
 * the first folder that fails ends the walk with its error.
 */
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "base/win/unique_handle.h"
#include "base/win/utf16.h"
#include "installer/com_error_win.h"
#include "installer/files_win.h"
#include "installer/known_folders_win.h"
#include "installer/shortcuts.h"
#include "installer/text.h"

namespace velmora::installer {

namespace {

// Room for the target that GetPath reads back, in UTF-16 units including its NUL.
constexpr size_t kTargetBufferUnits = 1024;

Result<void, InstallError> create_link(IShellLinkW& link, IPersistFile& file, const std::filesystem::path& folder,
                                       const std::filesystem::path& link_path,
                                       const std::filesystem::path& executable) {
    if (file_info_readable(link_path))
        return {};  // an existing link stays as it is
    // This point is reached only when no link exists yet, so folder creation and every COM write
    // happen for new links alone.
    VELMORA_TRY(create_dir_all(folder));
    HRESULT hr = link.SetPath(executable.c_str());
    if (FAILED(hr))
        return fail(com_error(hr));
    hr = link.SetWorkingDirectory(executable.parent_path().c_str());
    if (FAILED(hr))
        return fail(com_error(hr));
    // The shortcut file is written only here, after both the path and the working folder have been
    // set on the object.
    hr = file.Save(link_path.c_str(), TRUE);
    if (FAILED(hr))
        return fail(com_error(hr));
    return {};
}

Result<void, InstallError> remove_link(IShellLinkW& link, IPersistFile& file, const std::filesystem::path& link_path,
                                       const std::filesystem::path& executable) {
    HRESULT hr = file.Load(link_path.c_str(), STGM_READ);
    if (FAILED(hr))
        return fail(com_error(hr));
    std::wstring buffer(kTargetBufferUnits, L'\0');
    hr = link.GetPath(buffer.data(), static_cast<int>(kTargetBufferUnits), nullptr, 0);
    if (FAILED(hr))
        return fail(com_error(hr));
    // GetPath writes a NUL-terminated string into the fixed buffer, so the view is cut at the
    // first NUL before the comparison.
    std::wstring_view target(buffer.data(), buffer.size());
    if (size_t end = target.find(L'\0'); end != std::wstring_view::npos)
        target = target.substr(0, end);
    // Both sides are compared as UTF-8 display text with only ASCII capitals folded. A target that
    // differs only in the case of a non-ASCII letter therefore counts as another program, and its
    // link is kept.
    if (!equals_ignoring_ascii_case(utf16_to_utf8_lossy(target), path_display_text(executable)))
        return {};  // the link belongs to something else
    if (!DeleteFileW(link_path.c_str()))
        return fail(InstallError::os(static_cast<int>(GetLastError())));
    return {};
}

Result<void, InstallError> update_folder(const std::filesystem::path& folder, const std::filesystem::path& executable,
                                         ShortcutMode mode) {
    std::filesystem::path link_path = folder / kShortcutFileName;
    // In Remove mode, a missing link counts as success and needs no COM object at all.
    if (mode == ShortcutMode::Remove && !file_info_readable(link_path))
        return {};

    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
    if (FAILED(hr))
        return fail(com_error(hr));
    if (!link.is_valid())
        return fail(com_error(E_POINTER));
    ComPtr<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, file.put_void());
    if (FAILED(hr))
        return fail(com_error(hr));
    if (!file.is_valid())
        return fail(com_error(E_POINTER));

    // The interfaces are released on return: IPersistFile first (declared last).
    switch (mode) {
        case ShortcutMode::Create:
            return create_link(*link.get(), *file.get(), folder, link_path, executable);
        case ShortcutMode::Remove:
            return remove_link(*link.get(), *file.get(), link_path, executable);
    }
    return {};
}

}  // namespace

Result<void, InstallError> update_shortcuts_in(const std::vector<std::filesystem::path>& folders,
                                               const std::filesystem::path& executable, ShortcutMode mode) {
    // Each call initialises COM for itself. It undoes this only when its own call succeeded, which
    // includes S_FALSE for a thread already in the same apartment, and so keeps the count
    // balanced.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: the thread already has COM in another apartment,
    // which serves as well; that initialisation is not ours to undo.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE)
        return fail(com_error(init));
    // A default result is success, so an empty folder list does nothing and returns success.
    Result<void, InstallError> result;
    for (const std::filesystem::path& folder : folders) {
        result = update_folder(folder, executable, mode);
        if (!result.has_value())
            break;
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return result;
}

Result<void, InstallError> update_shortcuts(const std::filesystem::path& executable, bool desktop,
                                            ShortcutMode mode) {
    std::optional<std::filesystem::path> roaming = roaming_app_data_dir();
    if (!roaming)
        return fail(InstallError::message("Нет папки AppData"));
    std::optional<std::filesystem::path> desktop_folder = desktop ? desktop_dir() : std::nullopt;
    auto folders = VELMORA_TRY(shortcut_folders(roaming, desktop_folder));
    return update_shortcuts_in(folders, executable, mode);
}

}  // namespace velmora::installer
