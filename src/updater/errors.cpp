/*
 * Turns the two error types into text. Each display and debug method switches on kind(), which is
 * the variant's index cast to Kind, and reads the matching record with std::get. That is why the
 * static_asserts at the end pin Kind's order to Variant's. display gives the fixed Russian text
 * for the user, and debug gives the variant name and fields. from_io reduces a file-system error
 * to its text, and source exposes only the Manifest variant's ReleaseError.
 */
#include "updater/errors.h"

#include "base/os_error.h"

namespace velmora::updater {
namespace {

// Wraps the text in double quotes and puts a backslash before each '"' and '\\' only. Every other
// byte, control characters and non-ASCII included, passes unchanged, so a"b becomes "a\"b".
std::string debug_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Copies release::to_string's result into a std::string so it can be joined with the literals by
// operator+.
std::string channel_text(release::Channel channel) { return std::string(release::to_string(channel)); }

}  // namespace

std::string NetError::display() const {
    switch (kind()) {
        case Kind::NotHttps:
            return "разрешён только https: " + std::get<NotHttps>(data).url;
        case Kind::Status:
            return "сервер ответил " + std::to_string(std::get<Status>(data).code);
        case Kind::Transport:
            return "сеть: " + std::get<Transport>(data).description;
    }
    // No case matches only if the value is outside Kind's cases, and then the text is empty.
    return {};
}

// Strings pass through debug_text and the status code is printed as a bare number, so NotHttps
// holding x gives NotHttps("x").
std::string NetError::debug() const {
    switch (kind()) {
        case Kind::NotHttps:
            return "NotHttps(" + debug_text(std::get<NotHttps>(data).url) + ")";
        case Kind::Status:
            return "Status(" + std::to_string(std::get<Status>(data).code) + ")";
        case Kind::Transport:
            return "Transport(" + debug_text(std::get<Transport>(data).description) + ")";
    }
    return {};
}

UpdateError UpdateError::from_io(const std::error_code& error) { return Io{os_error_text(error)}; }

// Only code() is used, so the paths and message the exception carries are dropped from the text.
UpdateError UpdateError::from_io(const std::filesystem::filesystem_error& error) {
    return from_io(error.code());
}

// Net passes the NetError's text through with no prefix, and Manifest adds its prefix to the
// release error's own text. Numbers come from std::to_string in plain decimal, so
// TooLarge{"артефакт", 400, 300} reads "артефакт: 400 байт больше предела 300".
std::string UpdateError::display() const {
    switch (kind()) {
        case Kind::Net:
            return std::get<Net>(data).error.display();
        case Kind::Manifest:
            return "манифест отклонён: " + std::get<Manifest>(data).error.display();
        case Kind::WrongChannel: {
            const auto& e = std::get<WrongChannel>(data);
            return "манифест для канала " + channel_text(e.got) + ", а клиент на канале " +
                   channel_text(e.want);
        }
        case Kind::NotNewer: {
            const auto& e = std::get<NotNewer>(data);
            return "версия " + release::to_string(e.offered) + " не новее текущей " +
                   release::to_string(e.current) + " — откат версии отклонён";
        }
        case Kind::PreviouslyFailed:
            return "сборка " + release::to_string(std::get<PreviouslyFailed>(data).version) +
                   " дважды не запустилась на этой машине и неделю не ставится";
        case Kind::Replay:
            return "манифест старше уже виденного (" + std::get<Replay>(data).seen +
                   ") — повтор старого манифеста отклонён";
        case Kind::Expired:
            return "срок действия манифеста истёк " + std::get<Expired>(data).expires_at;
        case Kind::TimedOut:
            // download_and_stage fills seconds by truncating the deadline to whole seconds, so the
            // default 1'800'000 ms deadline reads "загрузка не уложилась в 1800 с".
            return "загрузка не уложилась в " + std::to_string(std::get<TimedOut>(data).seconds) + " с";
        case Kind::Busy:
            return "обновление уже применяет другой процесс";
        case Kind::NoArtifact:
            return "в манифесте нет артефакта для платформы " + std::get<NoArtifact>(data).platform;
        case Kind::TooLarge: {
            const auto& e = std::get<TooLarge>(data);
            return e.what + ": " + std::to_string(e.size) + " байт больше предела " + std::to_string(e.max);
        }
        case Kind::SizeMismatch: {
            const auto& e = std::get<SizeMismatch>(data);
            return "размер артефакта не совпал с манифестом: ждали " + std::to_string(e.expected) +
                   ", получили " + std::to_string(e.got);
        }
        case Kind::HashMismatch:
            return "SHA-256 артефакта не совпал с манифестом";
        case Kind::Interrupted:
            // download_and_stage reports kMaxRequests here, so the text reads "за 4 запросов".
            return "загрузка не завершилась за " + std::to_string(std::get<Interrupted>(data).requests) +
                   " запросов";
        case Kind::RolledBack:
            return "новая версия не запустилась (" + std::get<RolledBack>(data).reason +
                   "); возвращена прежняя";
        case Kind::Io:
            return "файлы: " + std::get<Io>(data).text;
    }
    return {};
}

// Unlike display, channels are named by release::debug_name and strings are quoted through
// debug_text.
std::string UpdateError::debug() const {
    switch (kind()) {
        case Kind::Net:
            return "Net(" + std::get<Net>(data).error.debug() + ")";
        case Kind::Manifest:
            return "Manifest(" + std::get<Manifest>(data).error.debug() + ")";
        case Kind::WrongChannel: {
            const auto& e = std::get<WrongChannel>(data);
            return "WrongChannel { got: " + std::string(release::debug_name(e.got)) +
                   ", want: " + std::string(release::debug_name(e.want)) + " }";
        }
        case Kind::NotNewer: {
            const auto& e = std::get<NotNewer>(data);
            return "NotNewer { offered: " + release::to_string(e.offered) +
                   ", current: " + release::to_string(e.current) + " }";
        }
        case Kind::PreviouslyFailed:
            return "PreviouslyFailed(" + release::to_string(std::get<PreviouslyFailed>(data).version) + ")";
        case Kind::Replay:
            return "Replay(" + debug_text(std::get<Replay>(data).seen) + ")";
        case Kind::Expired:
            return "Expired(" + debug_text(std::get<Expired>(data).expires_at) + ")";
        case Kind::TimedOut:
            return "TimedOut(" + std::to_string(std::get<TimedOut>(data).seconds) + ")";
        case Kind::Busy:
            return "Busy";
        case Kind::NoArtifact:
            return "NoArtifact(" + debug_text(std::get<NoArtifact>(data).platform) + ")";
        case Kind::TooLarge: {
            const auto& e = std::get<TooLarge>(data);
            return "TooLarge { what: " + debug_text(e.what) + ", size: " + std::to_string(e.size) +
                   ", max: " + std::to_string(e.max) + " }";
        }
        case Kind::SizeMismatch: {
            const auto& e = std::get<SizeMismatch>(data);
            return "SizeMismatch { expected: " + std::to_string(e.expected) +
                   ", got: " + std::to_string(e.got) + " }";
        }
        case Kind::HashMismatch:
            return "HashMismatch";
        case Kind::Interrupted:
            return "Interrupted(" + std::to_string(std::get<Interrupted>(data).requests) + ")";
        case Kind::RolledBack:
            return "RolledBack(" + debug_text(std::get<RolledBack>(data).reason) + ")";
        case Kind::Io:
            return "Io(" + debug_text(std::get<Io>(data).text) + ")";
    }
    return {};
}

// The pointer points into this error's own data, so it is valid only while this UpdateError lives
// and is unchanged.
const release::ReleaseError* UpdateError::source() const {
    if (const auto* m = std::get_if<Manifest>(&data)) return &m->error;
    return nullptr;
}

}  // namespace velmora::updater

namespace velmora::updater {
namespace {

// True when the variant's alternative at the index given by the kind's numeric value is T.
template <class Variant, auto kind, class T>
constexpr bool at = std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), Variant>, T>;

using N = NetError;
// Because kind() casts the index and each case calls std::get by type, reordering Kind or Variant
// alone would make a case read the wrong record and throw std::bad_variant_access. These checks
// turn that into a compile error. The size check also catches an alternative added without a Kind.
static_assert(at<N::Variant, N::Kind::NotHttps, N::NotHttps> && at<N::Variant, N::Kind::Status, N::Status> &&
              at<N::Variant, N::Kind::Transport, N::Transport> && std::variant_size_v<N::Variant> == 3);
using U = UpdateError;
using UK = UpdateError::Kind;
// The same check for UpdateError's 16 alternatives. A new variant needs its Kind in the same
// position, a case in both display and debug, and a new count here.
static_assert(at<U::Variant, UK::Net, U::Net> && at<U::Variant, UK::Manifest, U::Manifest> &&
              at<U::Variant, UK::WrongChannel, U::WrongChannel> && at<U::Variant, UK::NotNewer, U::NotNewer> &&
              at<U::Variant, UK::PreviouslyFailed, U::PreviouslyFailed> && at<U::Variant, UK::Replay, U::Replay> &&
              at<U::Variant, UK::Expired, U::Expired> && at<U::Variant, UK::TimedOut, U::TimedOut> &&
              at<U::Variant, UK::Busy, U::Busy> && at<U::Variant, UK::NoArtifact, U::NoArtifact> &&
              at<U::Variant, UK::TooLarge, U::TooLarge> && at<U::Variant, UK::SizeMismatch, U::SizeMismatch> &&
              at<U::Variant, UK::HashMismatch, U::HashMismatch> &&
              at<U::Variant, UK::Interrupted, U::Interrupted> && at<U::Variant, UK::RolledBack, U::RolledBack> &&
              at<U::Variant, UK::Io, U::Io> && std::variant_size_v<U::Variant> == 16,
              "Kind must list the variants in the order of Variant");

}  // namespace
}  // namespace velmora::updater
