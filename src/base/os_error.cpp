#include "base/os_error.h"

#include <cstring>

namespace velmora {

#ifndef _WIN32
std::string os_error_message(int code) {
    std::string text = std::strerror(code);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.pop_back();
    return text;
}
#endif

std::string os_error_text(int code) {
    std::string message = os_error_message(code);
    if (message.empty())
        return "(os error " + std::to_string(code) + ")";
    return message + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category())
        return os_error_text(ec.value());
    if (ec.category() == std::generic_category()) {
#ifndef _WIN32
        return os_error_text(ec.value());
#else
        // The C runtime's errno values under Windows: keep their own message
        // and the code, in the same form as a system error.
        return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
#endif
    }
    return ec.message();
}

}  // namespace velmora
