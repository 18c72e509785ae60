/*
 * Gets the Win32 text for an error code from FormatMessageW, which allocates the buffer itself.
 * The text is copied into a wstring, the buffer is freed with LocalFree, trailing white space such
 * as the closing line break is removed, and the result is converted to UTF-8.
 */
#include <windows.h>

#include <string>

#include "base/os_error.h"
#include "base/win/utf16.h"

namespace velmora {

std::string os_error_message(int code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0,
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return {};
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() && iswspace(message.back()))
        message.pop_back();
    return utf16_to_utf8_lossy(message);
}

}  // namespace velmora
