// The pinned HTTPS transport against the real local update server
// (tools/update_server.py, started by scripts/with-server): what is sent,
// which servers are accepted or refused, statuses, bounded reads, faults.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "updater/transport.h"

namespace velmora::updater {
namespace {

namespace fs = std::filesystem;

// An unset variable gives the same empty string as an empty one.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows, giving _putenv_s an empty value removes the variable; setenv's final 1
    // overwrites an existing value.
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    // The bytes go to a sibling ".tmp" file that is then renamed over the target, so the server
    // never reads a half-written faults or log file. The inner block closes the stream first, so
    // the data is flushed and the file is not held open during the rename.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(tmp, path);
}

// Deterministic bytes that differ at every offset worth checking.
std::string pattern(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    // This is xorshift32 with shifts 13, 17 and 5, and each char takes the low byte of the state.
    // The files made in SetUp use seeds 1, 2 and 3, so no two share their contents.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Request {
    // peer is the client's address as the server logged it, so two requests with different peers
    // came over different connections.
    std::string path;
    std::string peer;
    std::map<std::string, std::string> headers;
};

// Reads repeat until one returns 0, and the first read error is handed back unchanged. chunk sets
// how much each read may return.
Result<std::vector<std::uint8_t>, ReadError> read_all(BodyReader& body, std::size_t chunk = 65536) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        auto r = body.read(buffer);
        if (!r.has_value()) return fail(std::move(r).error());
        if (r.value() == 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.value()));
    }
}

class Transport : public ::testing::Test {
protected:
    // 1.5 MiB plus 7 bytes, so it is not a multiple of any read size used below.
    static constexpr std::size_t kBigSize = 1536 * 1024 + 7;

    void SetUp() override {
        url_ = env("VELMORA_SERVER_URL");
#ifdef _WIN32
        root_ = env("VELMORA_SERVER_ROOT_WIN");
#else
        root_ = env("VELMORA_SERVER_ROOT");
#endif
        auto pin = parse_pin(env("VELMORA_SERVER_PIN_HEX"));
        if (url_.empty() || root_.empty() || !pin) {
            GTEST_FAIL() << "run through scripts/with-server (VELMORA_SERVER_* missing)";
        }
        pin_ = *pin;
        // The server root persists across cases, so a file is written only when absent. The
        // request log is emptied on every SetUp.
        if (!fs::exists(root_ / "big.bin")) write_file(root_ / "big.bin", pattern(kBigSize, 1));
        if (!fs::exists(root_ / "ten-mb.bin")) write_file(root_ / "ten-mb.bin", pattern(10'000'000, 2));
        // 1024 and 1025 sit at and one past the 1024-byte limit used in
        // ReadLimitedStopsOneBytePastTheLimit.
        for (std::size_t n : {0, 1024, 1025}) {
            const fs::path p = root_ / ("size-" + std::to_string(n) + ".bin");
            if (!fs::exists(p)) write_file(p, pattern(n, 3));
        }
        set_faults("{}");
        write_file(root_ / ".server-requests.jsonl", "");
    }

    void TearDown() override { set_faults("{}"); }

    // Each case's faults differ in "case", so the server's counts restart.
    void set_faults(const std::string& table) {
        // The static counter gives every call a new "case". substr(1, size-1) drops the table's
        // opening brace but keeps the closing one, so a table of one entry becomes {"case": 3,
        // <entry>}, and "{}" becomes {"case": 3}.
        static int n = 0;
        std::string json = "{\"case\": " + std::to_string(++n);
        if (table != "{}") json += ", " + table.substr(1, table.size() - 1);
        else json += "}";
        write_file(root_ / ".server-faults.json", json);
    }

    std::vector<Request> requests() const {
        std::vector<Request> out;
        std::string all = read_file(root_ / ".server-requests.jsonl");
        std::size_t start = 0;
        // Each line is parsed in place by its length. A last line with no newline ends at the
        // string's end, and blank or broken lines are skipped. Every kept line must carry path,
        // peer and headers.
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            rapidjson::Document d;
            d.Parse(all.data() + start, end - start);
            start = end + 1;
            if (d.HasParseError() || !d.IsObject()) continue;
            Request r;
            r.path = d["path"].GetString();
            r.peer = d["peer"].GetString();
            for (auto& h : d["headers"].GetObject()) r.headers[h.name.GetString()] = h.value.GetString();
            out.push_back(std::move(r));
        }
        return out;
    }

    // An agent that trusts only the server's pin, with default timeouts unless given others.
    Agent agent(Timeouts timeouts = {}) const { return build_agent({pin_}, timeouts); }
    std::string file_url(const std::string& name, const std::string& base = {}) const {
        return (base.empty() ? url_ : base) + "/updates/" + name;
    }

    std::string url_;
    fs::path root_;
    Pin pin_{};
};

// Upper and lower case digits and surrounding white space are all accepted. The non-ASCII bytes
// around the digits in the last case are trimmed as well, while the same kind of bytes inside the
// digits are refused in RefusesAnythingElse.
TEST(ParsePin, AcceptsHexOfEitherCaseWithSurroundingWhiteSpace) {
    const std::string lower = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";
    // The 64 digits become 32 bytes, one per digit pair, in order.
    Pin want{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,
             0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};
    std::string upper = lower;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {lower, upper, "  " + lower + "\r\n", "\t" + upper + " ",
                                    "\xC2\xA0" + lower + "\xE3\x80\x80"}) {
        auto pin = parse_pin(text);
        ASSERT_TRUE(pin.has_value()) << text;
        EXPECT_EQ(*pin, want) << text;
    }
}

TEST(ParsePin, RefusesAnythingElse) {
    const std::string good = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";
    // Two cases keep the length at 64 characters while breaking the content: a blank in place of a
    // digit, and two non-ASCII bytes in place of the last digit.
    const std::vector<std::string> bad = {
        "",
        good.substr(1),                      // 63 digits
        good + "0",                          // 65 digits
        "g" + good.substr(1),                // not hexadecimal
        good.substr(0, 30) + " " + good.substr(31),  // blank inside
        good.substr(0, 62) + "\xC3\xA9",     // non-ASCII, still 64 bytes
        "0x" + good.substr(2),               // prefix
        good.substr(0, 32) + "\n" + good.substr(32),
    };
    for (const auto& text : bad) EXPECT_FALSE(parse_pin(text).has_value()) << text;
}

TEST_F(Transport, RefusesAnythingButHttpsBeforeSending) {
    const std::string host = url_.substr(std::string("https://").size());
    for (const std::string& url : {"http://" + host + "/updates/big.bin", "HTTPS://" + host + "/updates/big.bin",
                                   std::string(), std::string("https:/"), " " + url_ + "/updates/big.bin"}) {
        auto r = agent().fetch(url, 0);
        ASSERT_FALSE(r.has_value()) << url;
        EXPECT_EQ(r.error(), NetError(NetError::NotHttps{url}));
    }
    // Exactly "https://" passes the scheme test and fails as a transport
    // error; so does a URL that a NUL would cut short to another resource.
    for (const std::string& url : {std::string("https://"), url_ + "/updates/size-1024.bin" + '\0' + "/../big.bin"}) {
        auto r = agent().fetch(url, 0);
        ASSERT_FALSE(r.has_value()) << url;
        EXPECT_EQ(r.error().kind(), NetError::Kind::Transport) << r.error().debug();
    }
    // SetUp emptied the log, so an empty log shows that none of these URLs reached the server.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Transport, RefusesServersItMustNotTrustWithoutSendingARequest) {
    struct Case {
        const char* name;
        std::string base;
        std::vector<Pin> pins;
    };
    Pin wrong = pin_;
    // Flipping one bit of the last byte gives a pin that matches no key.
    wrong[31] ^= 1;
    const std::vector<Case> cases = {
        {"key matches no pin", env("VELMORA_SERVER_OTHER_KEY_URL"), {pin_}},
        {"TLS 1.2 only", env("VELMORA_SERVER_TLS12_URL"), {pin_}},
        {"pin of another key", url_, {wrong}},
        {"empty pin list", url_, {}},
    };
    // Each base URL comes from scripts/with-server, and the ASSERT stops a case whose variable is
    // missing. The log is not cleared between cases, so it must stay empty through all four.
    for (const auto& c : cases) {
        ASSERT_FALSE(c.base.empty()) << c.name;
        auto r = build_agent(c.pins).fetch(file_url("big.bin", c.base), 0);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind(), NetError::Kind::Transport) << c.name << ": " << r.error().debug();
        EXPECT_TRUE(requests().empty()) << c.name;
    }
}

TEST_F(Transport, AcceptsThePinnedKeyWhateverTheCertificateSays) {
    // Self-signed and made out to another name (the main server), expired and
    // for yet another name (the odd server); one of several pins suffices.
    Pin other = pin_;
    // The changed pin is listed first, so the match has to come from the second pin.
    other[0] ^= 0xff;
    for (const std::string& base : {url_, env("VELMORA_SERVER_ODD_CERT_URL")}) {
        auto r = build_agent({other, pin_}).fetch(file_url("size-1024.bin", base), 0);
        ASSERT_TRUE(r.has_value()) << base << ": " << r.error().debug();
        EXPECT_EQ(r.value().status, 200);
        auto body = read_all(r.value().body);
        ASSERT_TRUE(body.has_value()) << body.error().text;
        EXPECT_EQ(as_text(body.value()), read_file(root_ / "size-1024.bin"));
    }
}

TEST_F(Transport, SendsRangeOnlyFromAnOffsetAndStreamsTheBody) {
    const std::string whole = read_file(root_ / "big.bin");
    struct Case {
        std::uint64_t from;
        std::uint16_t status;
        std::size_t read_size;
    };
    // Odd read sizes cross the chunks libcurl hands over.
    for (const Case& c : {Case{0, 200, 65536 - 3}, Case{1048576, 206, 65536}, Case{kBigSize - 5000, 206, 7},
                          Case{1, 206, 1 << 20}}) {
        // The log is emptied before each case, so each case sees exactly its own single request.
        write_file(root_ / ".server-requests.jsonl", "");
        auto r = agent().fetch(file_url("big.bin"), c.from);
        ASSERT_TRUE(r.has_value()) << r.error().debug();
        EXPECT_EQ(r.value().status, c.status);
        auto body = read_all(r.value().body, c.read_size);
        ASSERT_TRUE(body.has_value()) << body.error().text;
        EXPECT_TRUE(as_text(body.value()) == whole.substr(c.from)) << "from " << c.from;

        auto seen = requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].path, "/updates/big.bin");
        if (c.from == 0) {
            EXPECT_EQ(seen[0].headers.count("range"), 0u);
        } else {
            EXPECT_EQ(seen[0].headers["range"], "bytes=" + std::to_string(c.from) + "-");
        }
        // The request carries no Accept-Encoding header, so the comparison below is against the
        // raw bytes on disk.
        EXPECT_EQ(seen[0].headers.count("accept-encoding"), 0u);
        EXPECT_EQ(seen[0].headers["accept"], "*/*");
        // An rfind at position 0 returning 0 is a starts-with test.
        EXPECT_EQ(seen[0].headers["user-agent"].rfind("libcurl/", 0), 0u) << seen[0].headers["user-agent"];
    }
}

TEST_F(Transport, GivesEveryStatusButTwoHundredAndTwoHundredSixAsStatus) {
    struct Case {
        const char* faults;
        const char* file;
        std::uint64_t from;
        std::uint16_t status;
    };
    // The cases are a redirect, a missing file, a 500, an offset equal to the file's size (which
    // the server answers with 416), and a 204, which is a success status that is still not 200 or
    // 206.
    const std::vector<Case> cases = {
        {R"({"/updates/big.bin": {"redirect": "/updates/size-0.bin"}})", "big.bin", 0, 302},
        {"{}", "missing.bin", 0, 404},
        {R"({"/updates/big.bin": {"status": 500}})", "big.bin", 0, 500},
        {"{}", "big.bin", kBigSize, 416},
        {R"({"/updates/big.bin": {"status": 204}})", "big.bin", 0, 204},
    };
    for (const auto& c : cases) {
        set_faults(c.faults);
        write_file(root_ / ".server-requests.jsonl", "");
        auto r = agent().fetch(file_url(c.file), c.from);
        ASSERT_FALSE(r.has_value()) << c.faults;
        EXPECT_EQ(r.error(), NetError(NetError::Status{c.status})) << r.error().debug();
        // A redirect is never followed.
        EXPECT_EQ(requests().size(), 1u) << c.faults;
    }
}

TEST_F(Transport, LeavesJudgingTwoHundredAgainstTwoHundredSixToTheCaller) {
    // A 206 for a request from offset 0 is still handed back as a success.
    set_faults(R"({"/updates/size-1024.bin": {"status": 206}})");
    auto r = agent().fetch(file_url("size-1024.bin"), 0);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
    EXPECT_EQ(r.value().status, 206);

    // The server ignores the Range header for offset 100 here, and the whole file comes back with
    // status 200.
    set_faults(R"({"/updates/big.bin": {"ignore_range": true}})");
    r = agent().fetch(file_url("big.bin"), 100);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
    EXPECT_EQ(r.value().status, 200);
    auto body = read_all(r.value().body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body.value().size(), kBigSize);
}

TEST_F(Transport, ReadLimitedStopsOneBytePastTheLimit) {
    struct Case {
        const char* file;
        const char* faults;
        bool ok;
        std::size_t size;
    };
    // With a 1024-byte limit the reported size is never above 1025. Once one byte past the limit
    // has been read, reading stops, so the 10,000,000-byte file also reports 1025. The "extra"
    // fault sends 5000 more bytes than announced, and only the 1024 announced bytes come back.
    const std::vector<Case> cases = {
        {"size-0.bin", "{}", true, 0},
        {"size-1024.bin", "{}", true, 1024},
        {"size-1025.bin", "{}", false, 1025},
        {"ten-mb.bin", "{}", false, 1025},
        // More bytes than announced are never read.
        {"size-1024.bin", R"({"/updates/size-1024.bin": {"extra": 5000}})", true, 1024},
    };
    for (const auto& c : cases) {
        set_faults(c.faults);
        auto r = agent().fetch(file_url(c.file), 0);
        ASSERT_TRUE(r.has_value()) << r.error().debug();
        // The body is moved into read_limited, which takes ownership of it.
        auto bytes = read_limited(std::move(r.value().body), 1024, "подпись");
        if (c.ok) {
            ASSERT_TRUE(bytes.has_value()) << c.file << ": " << bytes.error().debug();
            EXPECT_EQ(as_text(bytes.value()), read_file(root_ / c.file));
        } else {
            ASSERT_FALSE(bytes.has_value()) << c.file;
            const auto* e = bytes.error().get_if<UpdateError::TooLarge>();
            ASSERT_NE(e, nullptr) << bytes.error().debug();
            EXPECT_EQ(e->what, "подпись");
            EXPECT_EQ(e->size, c.size);
            EXPECT_EQ(e->max, 1024u);
        }
    }
}

TEST_F(Transport, BrokenBodiesEndWithAReadError) {
    // Only the stall waits for a (shortened) time-out; the others keep the
    // defaults, so a slow machine can't turn them into time-outs.
    Timeouts quick;
    // Reads and writes time out after 1 second, well below the 5-second stall.
    quick.read = std::chrono::milliseconds(1000);
    quick.write = std::chrono::milliseconds(1000);
    struct Case {
        const char* faults;
        ReadError::Kind kind;
        Timeouts timeouts;
    };
    // Both stall_after and close_after are set at 70000 bytes, which is past the first 65536-byte
    // read. The stall ends with TimedOut; the close and the "short" fault end with Other.
    const std::vector<Case> cases = {
        {R"({"/updates/big.bin": {"stall_after": 70000, "stall_seconds": 5}})", ReadError::Kind::TimedOut, quick},
        {R"({"/updates/big.bin": {"close_after": 70000}})", ReadError::Kind::Other, {}},
        {R"({"/updates/big.bin": {"short": 10}})", ReadError::Kind::Other, {}},
    };
    for (const auto& c : cases) {
        set_faults(c.faults);
        auto r = agent(c.timeouts).fetch(file_url("big.bin"), 0);
        ASSERT_TRUE(r.has_value()) << r.error().debug();
        std::size_t total = 0;
        std::vector<std::uint8_t> buffer(65536);
        std::optional<ReadError> error;
        for (;;) {
            auto n = r.value().body.read(buffer);
            if (!n.has_value()) {
                error = std::move(n).error();
                break;
            }
            if (n.value() == 0) break;
            total += n.value();
        }
        ASSERT_TRUE(error.has_value()) << c.faults << ": read " << total;
        EXPECT_EQ(error->kind, c.kind) << c.faults << ": " << error->text;
        // Fewer than kBigSize bytes shows the body ended early rather than completing.
        EXPECT_LT(total, kBigSize);

        // read_limited reports the same as Net with Transport.
        set_faults(c.faults);
        r = agent(c.timeouts).fetch(file_url("big.bin"), 0);
        ASSERT_TRUE(r.has_value());
        auto bytes = read_limited(std::move(r.value().body), kBigSize, "манифест");
        ASSERT_FALSE(bytes.has_value());
        // read_limited turns a body's ReadError into Net with a Transport error.
        const auto* net = bytes.error().get_if<UpdateError::Net>();
        ASSERT_NE(net, nullptr) << bytes.error().debug();
        EXPECT_EQ(net->error.kind(), NetError::Kind::Transport);
    }
}

TEST_F(Transport, StalledHeadEndsWithATimeOut) {
    // The server waits 5 seconds before answering, so the 1-second read timeout fails the fetch
    // itself as a Transport error, before any body exists.
    set_faults(R"({"/updates/size-0.bin": {"delay": 5}})");
    Timeouts quick;
    quick.read = std::chrono::milliseconds(1000);
    quick.write = std::chrono::milliseconds(1000);
    auto r = agent(quick).fetch(file_url("size-0.bin"), 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), NetError::Kind::Transport) << r.error().debug();
}

TEST_F(Transport, ConnectionRefusedIsATransportError) {
    // Port 1 on the loopback address has nothing listening, and the error must still carry a
    // description.
    auto r = agent().fetch("https://127.0.0.1:1/updates/big.bin", 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), NetError::Kind::Transport) << r.error().debug();
    EXPECT_FALSE(std::get<NetError::Transport>(r.error().data).description.empty());
}

TEST_F(Transport, KeepsTheConnectionForTheNextRequestAndDropsABrokenOne) {
    const Agent a = agent();
    const Fetcher f = a.fetcher();  // shares the pool
    // Both fetches read their bodies to the end, so the second one can reuse the first one's
    // connection.
    for (int i = 0; i < 2; ++i) {
        auto r = f.fetch(file_url("size-1024.bin"), 0);
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(read_limited(std::move(r.value().body), 4096, "манифест").has_value());
    }
    // A body dropped half-way must not leave its bytes to the next answer.
    {
        // At the end of this block the body is dropped after only 1000 bytes, so its connection
        // cannot be reused.
        auto r = a.fetch(file_url("big.bin"), 0);
        ASSERT_TRUE(r.has_value());
        std::vector<std::uint8_t> buffer(1000);
        ASSERT_TRUE(r.value().body.read(buffer).has_value());
    }
    auto r = a.fetch(file_url("size-1025.bin"), 0);
    ASSERT_TRUE(r.has_value());
    auto bytes = read_limited(std::move(r.value().body), 4096, "манифест");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(as_text(bytes.value()), read_file(root_ / "size-1025.bin"));

    auto seen = requests();
    // The four logged requests are the two small fetches, big.bin and size-1025.bin, in that
    // order.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].peer, seen[1].peer) << "the idle connection was not reused";
    EXPECT_NE(seen[2].peer, seen[3].peer);
}

// A transfer that overlaps another to the same host gets a connection of
// its own at once, but only one of the two stays for reuse afterwards.
TEST_F(Transport, KeepsOneIdleConnectionPerHostAfterOverlappingTransfers) {
    const Agent a = agent();
    // The lambda reports only whether the body was read whole without error.
    auto read_whole = [](BodyReader& body) { return read_all(body).has_value(); };
    auto first = a.fetch(file_url("big.bin"), 0);  // held open: it has more than a chunk to send
    ASSERT_TRUE(first.has_value()) << first.error().debug();
    auto second = a.fetch(file_url("size-1024.bin"), 0);
    ASSERT_TRUE(second.has_value()) << second.error().debug();
    ASSERT_TRUE(read_whole(second.value().body));
    // The second body is read and reset first, then the first, so both connections are idle before
    // the third fetch.
    second.value().body.reset();
    ASSERT_TRUE(read_whole(first.value().body));
    first.value().body.reset();

    auto third = a.fetch(file_url("big.bin"), 0);
    ASSERT_TRUE(third.has_value()) << third.error().debug();
    // The fourth fetch starts while the third is still open, so it cannot use the third's
    // connection. A peer different from both earlier ones shows the other idle connection was not
    // kept.
    auto fourth = a.fetch(file_url("size-1024.bin"), 0);
    ASSERT_TRUE(fourth.has_value()) << fourth.error().debug();
    ASSERT_TRUE(read_whole(fourth.value().body));
    ASSERT_TRUE(read_whole(third.value().body));

    auto seen = requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0].peer, seen[1].peer) << "overlapping transfers need two connections";
    EXPECT_TRUE(seen[2].peer == seen[0].peer || seen[2].peer == seen[1].peer) << "the idle connection was not reused";
    EXPECT_NE(seen[3].peer, seen[0].peer) << "a second idle connection to the host was kept";
    EXPECT_NE(seen[3].peer, seen[1].peer) << "a second idle connection to the host was kept";
}

// 101 hosts (names under .localhost, which libcurl itself resolves to the
// loopback address): the pool keeps the 100 used last and closes the oldest.
TEST_F(Transport, KeepsAHundredIdleConnectionsInAll) {
    const Agent a = agent();
    // port keeps the ':' and the digits that follow it in url_.
    const std::string port = url_.substr(url_.rfind(':'));
    auto url_of = [&](int host) {
        return "https://h" + std::to_string(host) + ".localhost" + port + "/updates/size-0.bin";
    };
    std::vector<int> hosts;
    for (int h = 1; h <= 101; ++h) hosts.push_back(h);
    // The second pass runs from host 101 back down to host 1. Hosts 101 to 2 are the 100 used last
    // and should reuse their connections. Host 1 was the oldest when host 101 joined the pool, so
    // it must reconnect.
    for (int h = 101; h >= 1; --h) hosts.push_back(h);
    for (int h : hosts) {
        auto r = a.fetch(url_of(h), 0);
        ASSERT_TRUE(r.has_value()) << url_of(h) << ": " << r.error().debug();
        ASSERT_TRUE(read_limited(std::move(r.value().body), 16, "манифест").has_value());
    }
    auto seen = requests();
    ASSERT_EQ(seen.size(), 202u);
    std::map<std::string, std::string> first_peer;  // host → the peer of its first request
    // The Host header names each request's host, and the first pass fills in every host's peer.
    for (std::size_t k = 0; k < 101; ++k) first_peer[seen[k].headers["host"]] = seen[k].peer;
    // Entries 101 to 200 of the log are hosts 101 to 2, and entry 201 is host 1.
    for (std::size_t k = 101; k < 201; ++k) {
        EXPECT_EQ(seen[k].peer, first_peer[seen[k].headers["host"]])
            << seen[k].headers["host"] << ": its idle connection was closed";
    }
    EXPECT_NE(seen[201].peer, first_peer[seen[201].headers["host"]])
        << "the oldest idle connection stayed beyond the hundredth";
}

TEST_F(Transport, IgnoresProxySettingsOfTheEnvironment) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        // Every variable points at a port where nothing listens, so honouring any of them would
        // make the fetch fail.
        set_env(name, "http://127.0.0.1:1");
    }
    auto r = agent().fetch(file_url("size-1024.bin"), 0);
    // The variables are removed before the assertions, so a failed assert cannot leave them set
    // for later tests.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unset_env(name);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
    EXPECT_EQ(r.value().status, 200);
}

// A fake body shows read_limited's own rules without a network.
struct ScriptedBody {
    // Each step is read in turn: a byte count fills that many bytes with 'x', capped by the
    // buffer's size, and an error is returned as it is. Once all steps are used, reads return 0.
    std::vector<Result<std::size_t, ReadError>> steps;
    std::size_t next = 0;
    int* released = nullptr;
    ScriptedBody(std::vector<Result<std::size_t, ReadError>> s, int* r) : steps(std::move(s)), released(r) {}
    ScriptedBody(ScriptedBody&& o) noexcept
        : steps(std::move(o.steps)), next(o.next), released(std::exchange(o.released, nullptr)) {}
    ~ScriptedBody() {
        if (released != nullptr) ++*released;
    }
    Result<std::size_t, ReadError> read(std::span<std::uint8_t> buffer) {
        if (next == steps.size()) return std::size_t{0};
        auto step = steps[next++];
        if (step.has_value()) {
            const std::size_t n = std::min(step.value(), buffer.size());
            std::fill_n(buffer.begin(), n, std::uint8_t{'x'});
            return n;
        }
        return step;
    }
};

TEST(ReadLimited, RepeatsInterruptedReadsAndReleasesTheBodyOnEveryPath) {
    using R = Result<std::size_t, ReadError>;
    const R interrupted = fail(ReadError{ReadError::Kind::Interrupted, "EINTR"});
    const R broken = fail(ReadError{ReadError::Kind::Other, "connection reset"});
    int released = 0;

    // The interrupted read is repeated rather than ending the read, so 3 and 2 bytes make 5.
    auto ok = read_limited(BodyReader::from(ScriptedBody({R{3}, interrupted, R{2}}, &released)), 10, "манифест");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok.value().size(), 5u);

    auto err = read_limited(BodyReader::from(ScriptedBody({R{3}, broken}, &released)), 10, "манифест");
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().display(), "сеть: connection reset");

    // The body offers 8, 8 and 8 bytes, but the reported size is 11, not 16: the second read
    // receives only the 3 bytes still allowed above the limit of 10. This matches the 1025 that
    // ten-mb.bin reports against a limit of 1024.
    auto big = read_limited(BodyReader::from(ScriptedBody({R{8}, R{8}, R{8}}, &released)), 10, "манифест");
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().display(), "манифест: 11 байт больше предела 10");
    // Each of the three bodies was destroyed once: after a success, after an error and after
    // exceeding the limit.
    EXPECT_EQ(released, 3);
}

}  // namespace
}  // namespace velmora::updater
