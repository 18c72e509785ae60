// Text of an operating-system error as the user sees it: the system's own
// message for the code, trailing white space removed, then " (os error N)".
// On Windows the code is a Win32 error code and the message comes from
// FormatMessageW in the user's language; elsewhere it is an errno value.
#pragma once

#include <string>
#include <system_error>

namespace velmora {

// The system's message for the code alone (UTF-8, trailing white space
// removed); empty when the system has none.
std::string os_error_message(int code);

// "<system message> (os error N)".
std::string os_error_text(int code);

// The same for an error code from the standard library: its value when it
// belongs to the system category, its generic message otherwise.
std::string os_error_text(const std::error_code& ec);

}  // namespace velmora
