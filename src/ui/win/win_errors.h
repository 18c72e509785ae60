// UiError values for the failures of the Win32 half (local helpers).
#pragma once

#include "ui/win/windows_include.h"

#include <string>

#include "ui/error.h"

namespace velmora::ui {

inline UiError com_error(HRESULT hr, const char* call, std::string path = {}) {
    UiError e;
    e.kind = UiError::Kind::Com;
    e.code = static_cast<std::uint32_t>(hr);
    e.detail = call;
    e.path = std::move(path);
    return e;
}

inline UiError os_error(DWORD code, const char* call) {
    UiError e;
    e.kind = UiError::Kind::Os;
    e.code = code;
    e.detail = call;
    return e;
}

// The window (or the whole application) is gone: the code Windows gives for a
// closed window handle.
inline UiError window_gone(const char* what) { return os_error(ERROR_INVALID_WINDOW_HANDLE, what); }

}  // namespace velmora::ui
