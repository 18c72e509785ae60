// UiError values for the failures of the Win32 half (local helpers).
#pragma once

#include "ui/win/windows_include.h"

#include <string>

#include "ui/error.h"

namespace velmora::ui {

// The HRESULT's bits are kept unchanged as an unsigned code. `call` names the failing API, and
// `path` stays empty unless one is given.
inline UiError com_error(HRESULT hr, const char* call, std::string path = {}) {
    UiError e;
    e.kind = UiError::Kind::Com;
    e.code = static_cast<std::uint32_t>(hr);
    e.detail = call;
    e.path = std::move(path);
    return e;
}

// `code` is a system error code, such as one from GetLastError, stored as it came.
inline UiError os_error(DWORD code, const char* call) {
    UiError e;
    e.kind = UiError::Kind::Os;
    e.code = code;
    e.detail = call;
    return e;
}

// It carries no code, only the kind and the operation that found the window gone.
inline UiError window_gone(const char* what) {
    UiError e;
    e.kind = UiError::Kind::WindowGone;
    e.detail = what;
    return e;
}

// Like window_gone, it carries only the kind and the operation that found the application gone.
inline UiError app_gone(const char* what) {
    UiError e;
    e.kind = UiError::Kind::AppGone;
    e.detail = what;
    return e;
}

// No encoder for the extension of `path`.
inline UiError image_format_error(std::string path) {
    // The path is kept so that the caller can report which file had the unknown extension.
    UiError e;
    e.kind = UiError::Kind::ImageFormat;
    e.path = std::move(path);
    e.detail = "no image encoder for this extension";
    return e;
}

}  // namespace velmora::ui
