// The update client's only road to the network: pinned HTTPS over libcurl.
//
// build_agent makes an Agent from the server's public-key pins: TLS 1.3 only,
// the server accepted solely when the SHA-256 of its certificate's
// SubjectPublicKeyInfo equals a pin (no chain, name or validity check), no
// redirects, no proxy, connect time-out 10 s, read and write time-outs of
// 30 s counted per wait (from the last byte moved), no limit on a whole
// request. The check and the download see it only as a Fetcher: a table with
// one operation, fetch, which gives a status (200 or 206) and an owned
// body reader that pulls the body chunk by chunk and never holds more than
// one chunk of it in memory.
//
// Ownership: copies of an Agent share one connection pool, which keeps at
// most 100 idle connections in all and one per host; a FetchResponse owns
// its transfer, and dropping its body releases the connection, back to the
// pool when the body was read to its end, closed otherwise.
// Threads: an Agent, its copies and the bodies it gave are used by one thread
// at a time (libcurl can't share a connection pool between concurrent
// threads); in the program that is the installation job's worker. Calls block
// until data arrives or a time-out fires.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "updater/errors.h"

namespace velmora::updater {

// SHA-256 of the DER SubjectPublicKeyInfo of the server's certificate.
using Pin = std::array<std::uint8_t, 32>;

// 64 hexadecimal digits of either case, two per byte, high nibble first,
// Unicode white space at both ends ignored; anything else gives no pin.
std::optional<Pin> parse_pin(std::string_view text);

// A failed body read. Interrupted is simply repeated by readers; TimedOut is
// a wait that passed the read time-out.
struct ReadError {
    enum class Kind : std::uint8_t { Interrupted, TimedOut, Other };
    Kind kind = Kind::Other;
    std::string text;
};

// An owned, move-only, pull-style reader over a response body: a table of
// operations over a state it owns. read fills at most buffer.size() bytes
// and gives the count, 0 at the end of the body, or an error. A
// default-constructed reader is an empty body.
class BodyReader {
public:
    struct Ops {
        Result<std::size_t, ReadError> (*read)(void* self, std::span<std::uint8_t> buffer);
        void (*destroy)(void* self);
    };

    BodyReader() = default;
    BodyReader(const Ops* ops, void* self) : ops_(ops), self_(self) {}
    BodyReader(BodyReader&& other) noexcept
        : ops_(std::exchange(other.ops_, nullptr)), self_(std::exchange(other.self_, nullptr)) {}
    BodyReader& operator=(BodyReader&& other) noexcept {
        if (this != &other) {
            reset();
            ops_ = std::exchange(other.ops_, nullptr);
            self_ = std::exchange(other.self_, nullptr);
        }
        return *this;
    }
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;
    ~BodyReader() { reset(); }

    // Any value with a member `Result<std::size_t, ReadError>
    // read(std::span<std::uint8_t>)` becomes a reader that owns it (test
    // doubles use this too).
    template <class State>
    static BodyReader from(State state) {
        using S = std::decay_t<State>;
        static constexpr Ops ops{
            [](void* self, std::span<std::uint8_t> buffer) -> Result<std::size_t, ReadError> {
                return static_cast<S*>(self)->read(buffer);
            },
            [](void* self) { delete static_cast<S*>(self); },
        };
        return BodyReader(&ops, new S(std::move(state)));
    }

    Result<std::size_t, ReadError> read(std::span<std::uint8_t> buffer) {
        if (ops_ == nullptr || buffer.empty()) return std::size_t{0};
        return ops_->read(self_, buffer);
    }

    // Drops the state (for a network body: releases the transfer).
    void reset() {
        if (ops_ != nullptr) ops_->destroy(self_);
        ops_ = nullptr;
        self_ = nullptr;
    }

private:
    const Ops* ops_ = nullptr;
    void* self_ = nullptr;
};

// What a successful fetch gives: the body and the status (200 or 206).
struct FetchResponse {
    BodyReader body;
    std::uint16_t status = 0;
};

// The interface through which the check and the download fetch: one
// operation. `from` is the first byte wanted; 0 asks for the whole resource.
struct Fetcher {
    std::function<Result<FetchResponse, NetError>(std::string_view url, std::uint64_t from)>
        fetch_fn;

    Result<FetchResponse, NetError> fetch(std::string_view url, std::uint64_t from) const {
        return fetch_fn(url, from);
    }
};

// Time-outs of the agent; tests shorten them. Read and write count each wait
// from the last byte moved, not the whole request.
struct Timeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds read{30'000};
    std::chrono::milliseconds write{30'000};
};

namespace detail {
struct AgentState;
}

// The HTTPS agent, the one implementation of Fetcher. Copies share the
// connection pool and the configuration.
struct Agent {
    std::shared_ptr<detail::AgentState> state;

    // Fetcher::fetch on this agent:
    // 1. the URL must begin with "https://" byte for byte, else NotHttps and
    //    nothing is sent; with no pins at all, or a NUL inside the URL,
    //    Transport and nothing is sent;
    // 2. GET, with "Range: bytes={from}-" only when from > 0;
    // 3. 200 and 206 give the response; every other status, redirects
    //    included (never followed), gives Status; a failure to connect, a
    //    refused server key, a time-out or a malformed answer gives Transport
    //    with libcurl's text.
    Result<FetchResponse, NetError> fetch(std::string_view url, std::uint64_t from) const;

    // A Fetcher that shares this agent.
    Fetcher fetcher() const;
};

// Cannot fail; an empty pin list gives an agent that refuses every request.
Agent build_agent(std::vector<Pin> pins, Timeouts timeouts = {});

// Reads the body to its end, but never more than max + 1 bytes: more than
// max gives TooLarge {what, max + 1, max}; a read error gives Net with
// Transport and the error's text (interrupted reads are repeated). The body
// is released on every path.
Result<std::vector<std::uint8_t>, UpdateError> read_limited(BodyReader body, std::uint64_t max,
                                                            std::string_view what);

}  // namespace velmora::updater
