// Shared pieces of the update client's tests: the local server's address and
// folder (from scripts/with-server), signed manifests made with the build
// tree's throwaway publisher key, fault control, the server's request log,
// and a throwaway folder per test case.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "release/base64.h"
#include "release/digest.h"
#include "release/publisher_key.h"
#include "updater/check.h"
#include "updater/transport.h"

#ifdef _WIN32
#include <process.h>
// On Windows the process id comes from _getpid and elsewhere from POSIX getpid. SetUp puts it into
// each work folder's name, so two test processes running the same case never share a folder.
#define VELMORA_TEST_GETPID _getpid
#else
#include <unistd.h>
#define VELMORA_TEST_GETPID getpid
#endif

namespace velmora::updater::test {

namespace fs = std::filesystem;

// An unset variable and one set to the empty string look the same here, and callers test only for
// emptiness.
inline std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// A Unix path as this process can open it: under Wine, "/x" lives on Z:.
inline fs::path host_path(const std::string& unix_path) {
#ifdef _WIN32
    // Only absolute Unix paths get the drive prefix, so "/tmp/srv" becomes "Z:/tmp/srv". A
    // relative path, and any path on a non-Windows build, passes through unchanged.
    if (!unix_path.empty() && unix_path[0] == '/')
        return fs::path("Z:" + unix_path);
#endif
    return fs::path(unix_path);
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    // directory_iterator yields entries in no set order, so the names are sorted to let tests
    // compare against a fixed vector. A missing folder makes the iterator throw.
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

inline fs::path build_dir() {
    // The environment variable wins over the compile-time VELMORA_BINARY_DIR, and either one goes
    // through host_path.
    std::string dir = env_or_empty("VELMORA_BUILD_DIR");
    if (dir.empty())
        dir = VELMORA_BINARY_DIR;
    return host_path(dir);
}

inline std::string read_file(const fs::path& path) {
    // Binary mode keeps the bytes exact. A file that cannot be opened yields an empty string
    // rather than an error.
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, std::string_view bytes) {
    // Parent folders are created first, so serve can write into a per-test subfolder under the
    // server root that does not exist yet.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string trimmed(std::string text) {
    // Only trailing newline, carriage return and space are stripped; leading characters and tabs
    // stay, so "abc \r\n" becomes "abc".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Deterministic bytes that differ at every offset of a 64 KiB chunk.
inline std::string pattern_bytes(std::size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    // An xorshift32 generator with shifts 13, 17 and 5, where each output byte is the low 8 bits
    // of the next state. Mixing the seed into the start state gives each seed its own stream.
    std::uint32_t x = 2463534242u ^ seed;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x & 0xFF);
    }
    return out;
}

inline std::string sha256_of(std::string_view bytes) {
    // The string's bytes are viewed as unsigned without copying, and release::sha256_hex returns
    // the digest as hex text.
    return release::sha256_hex(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

inline std::span<const std::uint8_t> as_u8(std::string_view text) {
    // The span shares storage with text and must not outlive it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct PkeyFree {
    // This deleter lets unique_ptr release an EVP_PKEY through EVP_PKEY_free.
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The build tree's throwaway publisher key, whose public half the tests
// configure as the one publisher key.
inline Pkey publisher_private_key() {
    // The PEM text comes from testkeys in the build tree. If the file is absent or does not parse,
    // PEM_read_bio_PrivateKey gives null and so does the returned Pkey, which SetUp asserts
    // against. The BIO is only a view of text, so it is freed before text goes out of scope.
    fs::path pem = build_dir() / "testkeys" / "publisher.pem";
    std::string text = read_file(pem);
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return Pkey(key);
}

// This generates a new Ed25519 key that matches none of the configured publisher keys, for use as
// publish's second argument when a test needs a signature made by a key other than key_.
inline Pkey fresh_key() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return Pkey(key);
}

inline release::PublisherKey publisher_public_key() {
    // If the base64 key does not parse, a non-fatal failure is recorded and a default PublisherKey
    // is returned, so SetUp still completes.
    auto key = release::parse_publisher_key(read_file(build_dir() / "testkeys" / "publisher.pub.b64"));
    EXPECT_TRUE(key.has_value());
    return key.has_value() ? key.value() : release::PublisherKey{};
}

// base64 of the Ed25519 signature over the bytes.
inline std::string sign(std::string_view bytes, EVP_PKEY* key) {
    // Ed25519 signs in one shot, so there is no digest argument to EVP_DigestSignInit and no
    // update calls: EVP_DigestSign takes the whole message. The 64-byte buffer is the Ed25519
    // signature size. Whatever the outcome, the buffer is base64-encoded and ended with a newline,
    // as a signature file is.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::vector<std::uint8_t> sig(64);
    std::size_t len = sig.size();
    bool ok = key != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestSign(ctx, sig.data(), &len,
                             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EXPECT_TRUE(ok) << "signing failed";
    return release::base64_encode(sig) + "\n";
}

// One entry of the manifest's artifacts array. artifact() fills url with the bare file name.
struct ArtifactSpec {
    std::string platform = "windows-x86_64";
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;
};

// The defaults describe a test-channel manifest with every field filled in, so a test changes only
// the field it is about.
struct ManifestSpec {
    std::string channel = "test";
    std::string version = "1.2.0";
    std::string published_at = "2026-01-01T00:00:00Z";
    std::string expires_at = "2099-01-01T00:00:00Z";
    std::string min_supported = "1.0.0";
    std::string notes = "Исправления";
    std::vector<ArtifactSpec> artifacts;
};

inline std::string manifest_json(const ManifestSpec& m) {
    // Fields are inserted verbatim with no JSON escaping, so they must hold no quotes or
    // backslashes. The signature covers exactly this text, so its layout matters byte for byte.
    // The format field is always 1.
    std::ostringstream out;
    out << "{\n  \"format\": 1,\n  \"channel\": \"" << m.channel << "\",\n  \"version\": \"" << m.version
        << "\",\n  \"published_at\": \"" << m.published_at << "\",\n  \"expires_at\": \"" << m.expires_at
        << "\",\n  \"min_supported\": \"" << m.min_supported << "\",\n  \"notes\": \"" << m.notes
        << "\",\n  \"artifacts\": [";
    for (std::size_t i = 0; i < m.artifacts.size(); ++i) {
        const auto& a = m.artifacts[i];
        // Only the second and later entries get a leading comma, so two artifacts give "{…},{…}".
        // An empty list gives "[" followed by "\n  ]".
        out << (i ? "," : "") << "\n    {\"platform\": \"" << a.platform << "\", \"url\": \"" << a.url
            << "\", \"size\": " << a.size << ", \"sha256\": \"" << a.sha256 << "\"}";
    }
    out << "\n  ]\n}\n";
    return out.str();
}

// The running server (scripts/with-server) and a throwaway folder per test.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp proceeds in this order: server settings from the environment, then the pinned
        // agent, then the sanitised test name, a fresh work folder, cleared faults, the client
        // config and the signing key.
        update_url_ = env_or_empty("VELMORA_SERVER_UPDATE_URL");
#ifdef _WIN32
        root_ = fs::path(env_or_empty("VELMORA_SERVER_ROOT_WIN"));
#else
        root_ = fs::path(env_or_empty("VELMORA_SERVER_ROOT"));
#endif
        // GTEST_FAIL returns from SetUp, and gtest skips the test body after a fatal failure in
        // SetUp.
        if (update_url_.empty() || root_.empty())
            GTEST_FAIL() << "run through scripts/with-server (VELMORA_SERVER_* missing)";
        auto pin = parse_pin(env_or_empty("VELMORA_SERVER_PIN_HEX"));
        ASSERT_TRUE(pin.has_value());
        // All three timeouts are 5 seconds, and the agent trusts only the server's pin.
        agent_ = build_agent({*pin}, Timeouts{std::chrono::seconds(5), std::chrono::seconds(5),
                                              std::chrono::seconds(5)});
        fetcher_ = agent_.fetcher();

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string(info->test_suite_name()) + "." + info->name();
        // Every non-alphanumeric character becomes '-', so "Suite.Case_1" becomes "Suite-Case-1".
        // name_ is used in folder names, URLs and fault keys.
        for (char& c : name_)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '-';
        work_ = fs::temp_directory_path() /
                ("velmora-client-" + std::to_string(VELMORA_TEST_GETPID()) + "-" + name_);
        std::error_code ec;
        // remove_all takes an error_code, so a leftover folder from an earlier crashed run is
        // cleared and a missing folder is not an error.
        fs::remove_all(work_, ec);
        fs::create_directories(work_);
        set_faults("{}");

        // This starts at the server's base URL; publish_raw later points it at this test's folder.
        config_.update_url = update_url_;
        config_.platform = "windows-x86_64";
        config_.publisher_keys = {publisher_public_key()};
        config_.target_path = work_ / "app" / "kx-desktop.exe";
        config_.state_dir = work_ / "state";
        config_.download_deadline = std::chrono::seconds(60);
        // A 1 ms backoff keeps the retry cases short.
        config_.retry_backoff = std::chrono::milliseconds(1);
        // Version 0.0.0 is lower than any release version a test publishes, such as the default
        // 1.2.0.
        config_.current_version = release::Version{0, 0, 0, "", ""};
        // The largest artefact size the client accepts, in bytes.
        config_.max_artifact_size = 314572800;
        config_.channel = release::Channel::Test;
        // Only the folder is created; the target file itself is not.
        fs::create_directories(config_.target_path.parent_path());
        key_ = publisher_private_key();
        ASSERT_NE(key_, nullptr);
    }

    void TearDown() override {
        // Faults are cleared again so the next test does not inherit this one's server behaviour.
        // The files served under root_/name_ are left in place.
        set_faults("{}");
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    // A file served at update_url + rel (under a folder named for the test,
    // so that the request log of one case is its own).
    std::string serve(const std::string& name, std::string_view bytes) {
        // The returned path is relative to the base update URL; for a file "a.bin" in test "S-C"
        // it is "S-C/a.bin".
        std::string rel = name_ + "/" + name;
        write_file(root_ / name_ / name, bytes);
        return rel;
    }

    // Serves manifest.v1.json and its signature for this test at
    // update_url_ + name_ + "/" (config_.update_url is pointed there).
    std::string publish(const ManifestSpec& spec, EVP_PKEY* key = nullptr) {
        // The signature is made over exactly the text that is returned and served. A null key
        // means key_.
        std::string text = manifest_json(spec);
        publish_raw(text, sign(text, key ? key : key_.get()));
        return text;
    }

    void publish_raw(std::string_view manifest, std::string_view signature) {
        // Both files are written before config_.update_url is repointed. The trailing "/" leaves
        // the folder as the base for the file names.
        write_file(root_ / name_ / "manifest.v1.json", manifest);
        write_file(root_ / name_ / "manifest.v1.json.sig", signature);
        config_.update_url = update_url_ + name_ + "/";
    }

    // An artefact served for this test with a manifest entry for it.
    ArtifactSpec artifact(const std::string& name, std::string_view bytes) {
        // The url is the bare name, which is the same folder where serve and publish_raw put
        // files. Size and sha256 are taken from bytes, so the entry matches what serve wrote.
        return ArtifactSpec{"windows-x86_64", name, bytes.size(), sha256_of(bytes)};
    }

    // Faults of tools/update_server.py, keyed by this test's file names.
    void set_faults(const std::string& json) { write_file(root_ / ".server-faults.json", json); }
    // This is the path form the server logs, so it serves both as a fault key and as the match in
    // requests_for.
    std::string fault_path(const std::string& name) const { return "/updates/" + name_ + "/" + name; }

    struct Request {
        std::string path;
        // range is empty when the request carried no Range header.
        std::optional<std::string> range;
    };

    // The requests the server saw for one of this test's files, in order.
    std::vector<Request> requests_for(const std::string& name) const {
        std::vector<Request> out;
        // The log is read whole on each call, so it also holds requests from earlier tests. Only
        // exact path matches are kept, and a missing log yields none.
        std::istringstream lines(read_file(root_ / ".server-requests.jsonl"));
        std::string line;
        const std::string want = fault_path(name);
        while (std::getline(lines, line)) {
            rapidjson::Document doc;
            doc.Parse(line.c_str());
            // Lines that fail to parse or have no path are skipped rather than failing the test.
            if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("path"))
                continue;
            if (want != doc["path"].GetString())
                continue;
            Request r{doc["path"].GetString(), std::nullopt};
            const auto& headers = doc["headers"];
            // Header names are looked up in lower case.
            if (headers.IsObject() && headers.HasMember("range"))
                r.range = headers["range"].GetString();
            out.push_back(r);
        }
        return out;
    }

    // The base URL from the environment, which config_.update_url is reset to in SetUp.
    std::string update_url_;
    // The folder the server serves and where it keeps its fault and request files, as a path this
    // process can open.
    fs::path root_;
    Agent agent_;
    Fetcher fetcher_;
    // The sanitised "suite.case" name, which both the work folder and the served folder are named
    // after.
    std::string name_;
    fs::path work_;
    UpdaterConfig config_;
    Pkey key_;
};

}  // namespace velmora::updater::test
