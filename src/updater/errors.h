// Errors of the update client: UpdateError, and NetError for its network part.
//
// Every failure of the update client reaches its caller as one UpdateError;
// the display texts are what the user reads on the failure screen, so they
// are fixed here and produced by a switch that names every case. Both types
// are plain values that own their data; they may be copied, moved and sent
// between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "release/channel.h"
#include "release/error.h"
#include "release/semver.h"

namespace velmora::updater {

struct NetError {
    struct NotHttps {
        std::string url;
        bool operator==(const NotHttps&) const = default;
    };
    struct Status {
        std::uint16_t code = 0;
        bool operator==(const Status&) const = default;
    };
    struct Transport {
        std::string description;  // the HTTPS client's own text for the failure
        bool operator==(const Transport&) const = default;
    };

    // Same order as the alternatives of Variant.
    enum class Kind : std::uint8_t { NotHttps, Status, Transport };
    using Variant = std::variant<NotHttps, Status, Transport>;

    Variant data;

    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, NetError>>>
    NetError(T&& value) : data(std::forward<T>(value)) {}

    Kind kind() const { return static_cast<Kind>(data.index()); }

    // "разрешён только https: …", "сервер ответил …", "сеть: …".
    std::string display() const;
    // Variant name and fields, for diagnostics only: Status(404).
    std::string debug() const;

    bool operator==(const NetError&) const = default;
};

struct UpdateError {
    struct Net {
        NetError error;
    };
    struct Manifest {
        release::ReleaseError error;
    };
    struct WrongChannel {
        release::Channel got;   // the manifest's
        release::Channel want;  // the client's
    };
    struct NotNewer {
        release::Version offered;
        release::Version current;
    };
    struct PreviouslyFailed {
        release::Version version;
    };
    struct Replay {
        std::string seen;  // names the newer value already seen
    };
    struct Expired {
        std::string expires_at;
    };
    struct TimedOut {
        std::uint64_t seconds = 0;  // the download deadline
    };
    struct Busy {};
    struct NoArtifact {
        std::string platform;
    };
    struct TooLarge {
        std::string what;  // "манифест", "подпись" or "артефакт"
        std::uint64_t size = 0;
        std::uint64_t max = 0;
    };
    struct SizeMismatch {
        std::uint64_t expected = 0;
        std::uint64_t got = 0;
    };
    struct HashMismatch {};
    struct Interrupted {
        std::uint32_t requests = 0;
    };
    struct RolledBack {
        std::string reason;
    };
    struct Io {
        std::string text;  // the file-system error's display text
    };

    // Same order as the alternatives of Variant.
    enum class Kind : std::uint8_t {
        Net,
        Manifest,
        WrongChannel,
        NotNewer,
        PreviouslyFailed,
        Replay,
        Expired,
        TimedOut,
        Busy,
        NoArtifact,
        TooLarge,
        SizeMismatch,
        HashMismatch,
        Interrupted,
        RolledBack,
        Io,
    };
    using Variant = std::variant<Net, Manifest, WrongChannel, NotNewer, PreviouslyFailed, Replay,
                                 Expired, TimedOut, Busy, NoArtifact, TooLarge, SizeMismatch,
                                 HashMismatch, Interrupted, RolledBack, Io>;

    Variant data;

    // From any variant record: UpdateError{UpdateError::HashMismatch{}}.
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, UpdateError>>>
    UpdateError(T&& value) : data(std::forward<T>(value)) {}
    // A network error travels as Net, so VELMORA_TRY passes a NetError on.
    UpdateError(NetError error) : data(Net{std::move(error)}) {}
    UpdateError(release::ReleaseError error) : data(Manifest{std::move(error)}) {}

    // Io holding the error's display text: for an operating-system error the
    // system's message, then " (os error N)". The error itself is not kept.
    static UpdateError from_io(const std::error_code& error);
    static UpdateError from_io(const std::filesystem::filesystem_error& error);

    Kind kind() const { return static_cast<Kind>(data.index()); }

    // The fixed Russian text the user reads.
    std::string display() const;
    // Variant name and fields, for diagnostics only:
    // TooLarge { what: "манифест", size: 65537, max: 65536 }.
    std::string debug() const;
    // The nested error: the ReleaseError of Manifest, none for the others
    // (Net included: its NetError is shown, not exposed as a source).
    const release::ReleaseError* source() const;

    // The record of the given variant, or null.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&data);
    }
};

}  // namespace velmora::updater
