// InstallError: the one error of the installation engine. Every procedure of
// the engine (build configuration aside, which gives a plain text) returns it,
// and the setup window shows only its display text, unchanged.
//
// Four kinds: an operating-system error (a Win32 code, once with the path it
// concerns), a message (a fixed Russian text or the build configuration's
// error text), an update client error, and a failed COM call (its HRESULT and
// the system's description, taken when the call failed). Plain value; safe to
// move between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "updater/errors.h"

namespace velmora::installer {

enum class InstallErrorKind : std::uint8_t { Os, Message, Update, Com };

struct InstallError {
    struct Os {
        int code = 0;
        // Set only for the work folder, whose path the text names.
        std::optional<std::filesystem::path> path;
    };
    struct Message {
        std::string text;
    };
    struct Com {
        std::uint32_t hresult = 0;
        // The system's description of the failure; empty when it has none.
        std::string description;
    };

    std::variant<Os, Message, updater::UpdateError, Com> value;

    // An update client error travels unchanged (so VELMORA_TRY converts it).
    InstallError(updater::UpdateError error) : value(std::move(error)) {}

    static InstallError os(int code);
    static InstallError os_at(int code, std::filesystem::path path);
    static InstallError message(std::string text);
    static InstallError com(std::uint32_t hresult, std::string description);

    InstallErrorKind kind() const;

    // os: "<system message> (os error N)", with " at path \"C:\\\\...\"" for
    // the work folder; message: the text; update: the UpdateError's text;
    // com: "<description> (0x8007000E)", or "0x8007000E" without a description.
    std::string display() const;

private:
    template <class V>
    explicit InstallError(std::in_place_t, V v) : value(std::move(v)) {}
};

// "0x" and the HRESULT in eight upper-case hexadecimal digits.
std::string hresult_hex(std::uint32_t hresult);

}  // namespace velmora::installer
