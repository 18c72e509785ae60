/*
 * Implements InstallError. Static factories build each alternative of its variant, kind() reads
 * the variant's index as an InstallErrorKind, and display() turns each kind into user text. An OS
 * error goes through os_error_text, followed by an optional quoted path; a COM error shows its
 * description and its hex HRESULT. The static_asserts tie each kind's number to its alternative,
 * so the cast in kind() and the std::get calls in display() agree.
 */
#include "installer/errors.h"

#include <cstdio>
#include <type_traits>

#include "base/os_error.h"
#include "installer/text.h"

namespace velmora::installer {

InstallError InstallError::os(int code) {
    return InstallError(std::in_place, Os{code, std::nullopt});
}

InstallError InstallError::os_at(int code, std::filesystem::path path) {
    return InstallError(std::in_place, Os{code, std::move(path)});
}

InstallError InstallError::message(std::string text) {
    return InstallError(std::in_place, Message{std::move(text)});
}

InstallError InstallError::com(std::uint32_t hresult, std::string description) {
    return InstallError(std::in_place, Com{hresult, std::move(description)});
}

// The kinds are numbered like the alternatives of the variant.
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(InstallErrorKind::Os),
                                                        decltype(InstallError::value)>,
                             InstallError::Os>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(InstallErrorKind::Message),
                                                        decltype(InstallError::value)>,
                             InstallError::Message>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(InstallErrorKind::Update),
                                                        decltype(InstallError::value)>,
                             updater::UpdateError>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(InstallErrorKind::Com),
                                                        decltype(InstallError::value)>,
                             InstallError::Com>);

InstallErrorKind InstallError::kind() const {
    return static_cast<InstallErrorKind>(value.index());
}

std::string hresult_hex(std::uint32_t hresult) {
    char buffer[16];
    // Eight upper-case, zero-padded hex digits, as in 0x80070005, make 10 characters plus the
    // terminator, which fits the 16-byte buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hresult));
    return buffer;
}

namespace {

// The path as a quoted literal with each backslash doubled.
std::string quoted_path(const std::filesystem::path& path) {
    std::string out = "\"";
    for (char c : path_display_text(path)) {
        // Each backslash is written twice so that the path reads like a string literal; a path
        // with one backslash between C: and x shows two inside the quotes.
        if (c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string InstallError::display() const {
    switch (kind()) {
        case InstallErrorKind::Os: {
            const Os& os = std::get<Os>(value);
            std::string text = os_error_text(os.code);
            // The path, when there is one, follows the system text, as in "<message> (os error 5)
            // at path" and then the quoted path.
            if (os.path)
                text += " at path " + quoted_path(*os.path);
            return text;
        }
        case InstallErrorKind::Message:
            return std::get<Message>(value).text;
        case InstallErrorKind::Update:
            return std::get<updater::UpdateError>(value).display();
        case InstallErrorKind::Com: {
            const Com& com = std::get<Com>(value);
            // A COM error whose error object and system message both gave no text shows only the
            // hex code.
            if (com.description.empty())
                return hresult_hex(com.hresult);
            return com.description + " (" + hresult_hex(com.hresult) + ")";
        }
    }
    return {};
}

}  // namespace velmora::installer
