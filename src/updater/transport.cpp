#include "updater/transport.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "release/text.h"

namespace velmora::updater {

namespace detail {

struct AgentState {
    std::vector<Pin> pins;
    std::string pinned_public_key;  // "sha256//<b64>;sha256//<b64>..."
    Timeouts timeouts;
    std::string user_agent;
    CURLSH* share = nullptr;  // the connection pool every request of the agent uses
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // Transfers under way, per "host:port". libcurl has no limit on idle
    // connections per host (CURLMOPT_MAX_HOST_CONNECTIONS counts busy ones
    // too and would make a second transfer wait), so only a transfer that
    // starts while none to its host runs keeps its connection for reuse:
    // transfers one after another share one connection, and overlapping
    // ones leave at most one behind.
    std::mutex running_lock;
    std::map<std::string, int> running;

    AgentState() = default;
    AgentState(const AgentState&) = delete;
    AgentState& operator=(const AgentState&) = delete;
    ~AgentState() {
        if (share != nullptr) curl_share_cleanup(share);
    }
};

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using detail::AgentState;

// Connections the agent's pool keeps in all: beyond this, libcurl closes the
// one idle longest whenever a transfer gives its connection back. One per
// host is the rule of AgentState::running.
constexpr long kMaxIdleConnections = 100;

void global_init_once() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string base64(const Pin& pin) {
    std::array<unsigned char, 45> out{};  // 4 * ceil(32 / 3) + NUL
    const int n = EVP_EncodeBlock(out.data(), pin.data(), static_cast<int>(pin.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<AgentState*>(user)->locks[static_cast<std::size_t>(data)].lock();
}

void share_unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<AgentState*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}

// One request: an easy handle driven by its own multi handle, so that the
// body can be pulled: the transfer only moves while a reader waits in read(),
// and libcurl is paused whenever one chunk is waiting to be taken.
struct Transfer {
    std::shared_ptr<AgentState> agent;  // keeps the connection pool alive
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool attached = false;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    std::string url;
    std::string range;

    // Where the write callback puts body bytes: the reader's buffer while it
    // waits in read(), and what did not fit into `pending` (at most one chunk).
    std::uint8_t* target = nullptr;
    std::size_t target_size = 0;
    std::size_t target_filled = 0;
    std::vector<std::uint8_t> pending;
    std::size_t pending_pos = 0;
    bool paused = false;

    std::string host;       // "host:port", the key of AgentState::running
    bool running = false;   // counted in AgentState::running
    bool head_done = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    Clock::time_point started = Clock::now();
    Clock::time_point last_activity = started;
    bool connected = false;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        stop_running();
        // A transfer removed before its end takes its connection with it;
        // a finished one leaves the connection in the agent's pool.
        if (attached) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    bool has_pending() const { return pending_pos < pending.size(); }

    // Counted as running from its start until libcurl is done with it (its
    // connection is back in the pool or closed), or until it is dropped.
    void start_running(std::string key) {
        std::lock_guard lock(agent->running_lock);
        int& n = agent->running[key];
        if (n > 0) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        ++n;
        host = std::move(key);
        running = true;
    }

    void stop_running() {
        if (!running) return;
        running = false;
        std::lock_guard lock(agent->running_lock);
        auto it = agent->running.find(host);
        if (it != agent->running.end() && --it->second <= 0) agent->running.erase(it);
    }

    std::string failure_text() const {
        if (error_text[0] != '\0') return std::string(error_text.data());
        return curl_easy_strerror(result);
    }
};

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_activity = Clock::now();
    std::size_t used = 0;
    if (t->target != nullptr) {
        used = std::min(size, t->target_size - t->target_filled);
        std::memcpy(t->target + t->target_filled, data, used);
        t->target_filled += used;
    }
    if (used == size) return size;
    if (t->has_pending()) {
        if (used == 0) {
            // libcurl keeps this chunk and hands it over again on unpause.
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        t->pending.insert(t->pending.end(), data + used, data + size);
        return size;
    }
    t->pending.assign(data + used, data + size);
    t->pending_pos = 0;
    return size;
}

std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_activity = Clock::now();
    // The blank line ends a head; a 1xx head is followed by the real one.
    if ((size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) t->head_done = true;
    }
    return size;
}

enum class Wait { Ready, Done, TimedOut };

// Moves the transfer on until `ready()` holds, the transfer ends, or no byte
// has moved for longer than the time-out of the wait (counted from the later
// of the last byte and `wait_start`). Before the connection is known to be
// up, libcurl's own connect time-out applies and ours waits that long on top.
template <class Ready>
Wait drive(Transfer& t, Clock::time_point wait_start, Ready ready) {
    const Timeouts& to = t.agent->timeouts;
    for (;;) {
        const std::size_t before = t.target_filled;
        int running = 0;
        const CURLMcode mc = curl_multi_perform(t.multi, &running);
        if (mc != CURLM_OK && !t.done) {
            t.done = true;
            t.result = CURLE_RECV_ERROR;
            std::snprintf(t.error_text.data(), t.error_text.size(), "%s", curl_multi_strerror(mc));
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.easy) {
                t.done = true;
                t.result = msg->data.result;
                t.stop_running();
            }
        }
        if (ready()) return Wait::Ready;
        if (t.done) return Wait::Done;
        // Data is flowing: keep filling the reader's buffer without waiting.
        if (t.target_filled > before) continue;
        if (t.target_filled > 0) return Wait::Ready;

        const auto now = Clock::now();
        if (!t.connected) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                t.connected = true;
                t.last_activity = std::max(t.last_activity, now);
            }
        }
        Clock::time_point deadline;
        if (t.connected) {
            long sent = 0;  // CURLINFO_REQUEST_SIZE is a long, 32 bits on Windows
            curl_easy_getinfo(t.easy, CURLINFO_REQUEST_SIZE, &sent);
            const auto limit = sent > 0 ? to.read : to.write;
            deadline = std::max(t.last_activity, wait_start) + limit;
        } else {
            deadline = t.started + to.connect + std::max(to.read, to.write);
        }
        if (now >= deadline) return Wait::TimedOut;
        const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        curl_multi_poll(t.multi, nullptr, 0, static_cast<int>(std::min<long long>(left_ms, 1000)), nullptr);
    }
}

std::string timed_out_text(const Transfer& t) {
    const auto ms = (t.head_done ? t.agent->timeouts.read : std::max(t.agent->timeouts.read, t.agent->timeouts.write)).count();
    return "Operation timed out: nothing received or sent for " + std::to_string(ms) + " ms";
}

// The body reader over a transfer whose head has arrived.
struct TransferBody {
    std::unique_ptr<Transfer> t;
    // An error met while topping up a read that already had bytes to give;
    // the next read reports it.
    std::optional<ReadError> deferred;

    Result<std::size_t, ReadError> read(std::span<std::uint8_t> buffer) {
        Transfer& x = *t;
        if (deferred) {
            ReadError e = std::move(*deferred);
            deferred.reset();
            return fail(std::move(e));
        }
        if (x.has_pending()) {
            const std::size_t n = std::min(buffer.size(), x.pending.size() - x.pending_pos);
            std::memcpy(buffer.data(), x.pending.data() + x.pending_pos, n);
            x.pending_pos += n;
            if (!x.has_pending()) {
                x.pending.clear();
                x.pending_pos = 0;
            }
            if (n == buffer.size() || x.has_pending() || x.done) return n;
            // Top the read up from the network, so that a caller reading in
            // large pieces gets full pieces and not a leftover alone.
            auto more = read(buffer.subspan(n));
            if (more.has_value()) return n + more.value();
            deferred = std::move(more).error();
            return n;
        }
        if (x.done) return finished();

        x.target = buffer.data();
        x.target_size = buffer.size();
        x.target_filled = 0;
        if (x.paused) {
            x.paused = false;
            // May hand the held chunk to on_body at once, into `target`.
            curl_easy_pause(x.easy, CURLPAUSE_CONT);
        }
        const Wait w = x.target_filled == x.target_size
                           ? Wait::Ready
                           : drive(x, Clock::now(), [&] { return x.target_filled == x.target_size; });
        const std::size_t n = x.target_filled;
        x.target = nullptr;
        x.target_size = 0;
        x.target_filled = 0;
        if (n > 0) return n;
        if (w == Wait::TimedOut) {
            return fail(ReadError{ReadError::Kind::TimedOut, timed_out_text(x)});
        }
        if (x.has_pending()) return read(buffer);
        return finished();
    }

    Result<std::size_t, ReadError> finished() const {
        if (t->result == CURLE_OK) return std::size_t{0};
        const auto kind = t->result == CURLE_OPERATION_TIMEDOUT ? ReadError::Kind::TimedOut : ReadError::Kind::Other;
        return fail(ReadError{kind, t->failure_text()});
    }
};

bool is_https(std::string_view url) { return url.size() >= 8 && url.substr(0, 8) == "https://"; }

// "host:port" of a URL as libcurl reads it (host names in lower case, as
// libcurl compares them); the URL itself when libcurl cannot read it.
std::string host_key(const std::string& url) {
    std::string key = url;
    CURLU* u = curl_url();
    if (u == nullptr) return key;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        key = std::string(host) + ":" + port;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return key;
}

}  // namespace

std::optional<Pin> parse_pin(std::string_view text) {
    const std::string_view t = release::trim_white_space(text);
    if (t.size() != 64) return std::nullopt;
    Pin pin{};
    for (std::size_t i = 0; i < pin.size(); ++i) {
        const int hi = hex_value(static_cast<unsigned char>(t[2 * i]));
        const int lo = hex_value(static_cast<unsigned char>(t[2 * i + 1]));
        if (hi < 0 || lo < 0) return std::nullopt;
        pin[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return pin;
}

Agent build_agent(std::vector<Pin> pins, Timeouts timeouts) {
    global_init_once();
    auto state = std::make_shared<AgentState>();
    for (const Pin& pin : pins) {
        if (!state->pinned_public_key.empty()) state->pinned_public_key += ';';
        state->pinned_public_key += "sha256//" + base64(pin);
    }
    state->pins = std::move(pins);
    state->timeouts = timeouts;
    state->user_agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
    state->share = curl_share_init();
    if (state->share != nullptr) {
        curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, share_lock);
        curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, share_unlock);
        curl_share_setopt(state->share, CURLSHOPT_USERDATA, state.get());
        curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    return Agent{std::move(state)};
}

Result<FetchResponse, NetError> Agent::fetch(std::string_view url, std::uint64_t from) const {
    if (!is_https(url)) return fail(NetError::NotHttps{std::string(url)});
    // libcurl takes a C string: a NUL would cut the URL and fetch another
    // resource than the one asked for.
    if (url.find('\0') != std::string_view::npos) {
        return fail(NetError::Transport{curl_easy_strerror(CURLE_URL_MALFORMAT)});
    }
    // With no pin every server is refused; don't connect at all.
    if (state == nullptr || state->pins.empty()) {
        return fail(NetError::Transport{"no public-key pin for the server: connection refused"});
    }

    auto t = std::make_unique<Transfer>();
    t->agent = state;
    t->url = std::string(url);
    t->multi = curl_multi_init();
    t->easy = curl_easy_init();
    if (t->multi == nullptr || t->easy == nullptr) {
        return fail(NetError::Transport{curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text.data());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The options that decide which peer is trusted and how it is reached
    // must take effect: a libcurl that refuses one would connect unchecked.
    const CURLcode security[] = {
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https"),
        // The environment's proxy variables must not apply.
        curl_easy_setopt(e, CURLOPT_PROXY, ""),
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*"),
        // The server is accepted by its key alone: no chain, name or dates.
        curl_easy_setopt(e, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_3) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3)),
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L),
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L),
        curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, state->pinned_public_key.c_str()),
        // Every handshake shows the server's key again.
        curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L),
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L),
    };
    for (const CURLcode rc : security) {
        if (rc != CURLE_OK) return fail(NetError::Transport{curl_easy_strerror(rc)});
    }
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, state->user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(state->timeouts.connect.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (state->share != nullptr) curl_easy_setopt(e, CURLOPT_SHARE, state->share);
    if (from > 0) {
        t->range = std::to_string(from) + "-";  // libcurl sends "Range: bytes=<from>-"
        curl_easy_setopt(e, CURLOPT_RANGE, t->range.c_str());
    }
    // Checked against the agent's shared pool whenever a connection goes back to it.
    curl_multi_setopt(t->multi, CURLMOPT_MAXCONNECTS, kMaxIdleConnections);
    t->start_running(host_key(t->url));
    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) {
        return fail(NetError::Transport{curl_easy_strerror(CURLE_FAILED_INIT)});
    }
    t->attached = true;

    const Wait w = drive(*t, t->started, [&] { return t->head_done; });
    if (w == Wait::TimedOut) return fail(NetError::Transport{timed_out_text(*t)});
    if (!t->head_done) {
        if (t->result == CURLE_OK) return fail(NetError::Transport{"the server sent no response"});
        return fail(NetError::Transport{t->failure_text()});
    }
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200 && code != 206) {
        return fail(NetError::Status{static_cast<std::uint16_t>(std::clamp(code, 0L, 65535L))});
    }
    return FetchResponse{BodyReader::from(TransferBody{std::move(t), std::nullopt}), static_cast<std::uint16_t>(code)};
}

Fetcher Agent::fetcher() const {
    return Fetcher{[agent = *this](std::string_view url, std::uint64_t from) { return agent.fetch(url, from); }};
}

Result<std::vector<std::uint8_t>, UpdateError> read_limited(BodyReader body, std::uint64_t max, std::string_view what) {
    const std::uint64_t limit = max == UINT64_MAX ? max : max + 1;
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 16384> chunk;
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - out.size()));
        auto r = body.read(std::span(chunk.data(), want));
        if (!r.has_value()) {
            if (r.error().kind == ReadError::Kind::Interrupted) continue;
            return fail(UpdateError(NetError(NetError::Transport{std::move(r).error().text})));
        }
        if (r.value() == 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(r.value()));
    }
    body.reset();
    if (out.size() > max) return fail(UpdateError::TooLarge{std::string(what), out.size(), max});
    return out;
}

}  // namespace velmora::updater
