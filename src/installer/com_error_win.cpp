/*
 * Builds an InstallError from a failed COM call. It prefers the error description that the COM
 * object left on the thread and falls back to the system message for the HRESULT.
 */
#include "installer/com_error_win.h"

#include <oaidl.h>
#include <oleauto.h>

#include <cwctype>
#include <string_view>

#include "base/os_error.h"
#include "base/win/unique_handle.h"
#include "base/win/utf16.h"

namespace velmora::installer {

namespace {

std::string trimmed(std::wstring_view text) {
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return utf16_to_utf8_lossy(text);
}

}  // namespace

std::string com_error_description(HRESULT hr) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE when the thread has no error object. The BSTR is freed before
    // the function returns, and a description that is blank after trimming falls through to the
    // system message.
    if (GetErrorInfo(0, info.put()) == S_OK && info.is_valid()) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
            std::string text = trimmed(std::wstring_view(description, SysStringLen(description)));
            SysFreeString(description);
            if (!text.empty())
                return text;
        }
    }
    return os_error_message(static_cast<int>(hr));
}

InstallError com_error(HRESULT hr) {
    return InstallError::com(static_cast<std::uint32_t>(hr), com_error_description(hr));
}

}  // namespace velmora::installer
