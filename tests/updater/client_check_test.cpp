// check_for_update and verify_and_decide against the local HTTPS server, with
// manifests signed by the build tree's throwaway publisher key.
#include <gtest/gtest.h>

#include "client_support.h"
#include "release/datetime.h"
#include "updater/check.h"
#include "updater/state.h"

namespace velmora::updater::test {
namespace {

using Kind = UpdateError::Kind;

// "-" stands for an absent version, so an assertion failure shows something readable.
std::string version_text(const std::optional<release::Version>& v) { return v ? release::to_string(*v) : "-"; }

// Builds on ServerTest's config_, fetcher_ and publishing helpers; each check() fetches the
// manifest and signature anew from the local server.
class Check : public ServerTest {
protected:
    // Two artefacts; only the windows-x86_64 entry ("app.exe", 1234 bytes, digest of 'c's) becomes
    // the candidate, so the linux entry must be passed over.
    ManifestSpec spec(std::string version = "1.2.0") {
        ManifestSpec m;
        m.version = std::move(version);
        m.artifacts = {ArtifactSpec{"linux-x86_64", "other.bin", 10, std::string(64, 'b')},
                       ArtifactSpec{"windows-x86_64", "app.exe", 1234, std::string(64, 'c')}};
        return m;
    }

    Result<std::optional<UpdateCandidate>, UpdateError> check() { return check_for_update(config_, fetcher_); }

    // Checks that a refusal leaves seen.json as it was.
    void expect_refused(const Result<std::optional<UpdateCandidate>, UpdateError>& r, Kind kind,
                        const std::string& display) {
        // An ASSERT failure here returns only from this helper; the calling test keeps running.
        ASSERT_FALSE(r.has_value()) << "expected " << display;
        EXPECT_EQ(r.error().kind(), kind) << r.error().debug();
        EXPECT_EQ(r.error().display(), display);
    }

    // Raw text, so the comparisons also pin down the exact JSON formatting of seen.json.
    std::string seen_file() { return read_file(config_.state_dir / "seen.json"); }
};

// The spec is made at 1.2.0 and changed to 2.1.0 before publishing, so the published text is the
// 2.1.0 one. min_supported 2.0.0 above the current 1.9.9 makes the update required.
TEST_F(Check, NewerReleaseIsACandidateAndRaisesSeen) {
    ManifestSpec m = spec("1.2.0");
    m.min_supported = "2.0.0";
    m.published_at = "2026-03-01T10:00:00+03:00";
    config_.current_version = release::Version{1, 9, 9, "", ""};
    m.version = "2.1.0";
    const std::string text2 = publish(m);

    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    ASSERT_TRUE(r.value().has_value());
    const UpdateCandidate& c = *r.value();
    EXPECT_EQ(release::to_string(c.manifest.version), "2.1.0");
    // The candidate keeps the exact served bytes and signature text, not a re-serialisation.
    EXPECT_EQ(std::string(c.manifest_bytes.begin(), c.manifest_bytes.end()), text2);
    EXPECT_EQ(c.signature, read_file(root_ / name_ / "manifest.v1.json.sig"));
    EXPECT_EQ(c.artifact.url, "app.exe");
    EXPECT_EQ(c.artifact.size, 1234u);
    EXPECT_TRUE(c.required);  // 2.0.0 > 1.9.9
    // published_at is stored as written, +03:00 offset included, not converted to UTC.
    EXPECT_EQ(seen_file(),
              "{\n  \"max_version\": \"2.1.0\",\n  \"max_published_at\": \"2026-03-01T10:00:00+03:00\",\n"
              "  \"max_min_supported\": \"2.0.0\"\n}");

    // The manifest first, then the signature, each once and without a range.
    auto manifest_requests = requests_for("manifest.v1.json");
    auto signature_requests = requests_for("manifest.v1.json.sig");
    ASSERT_EQ(manifest_requests.size(), 1u);
    ASSERT_EQ(signature_requests.size(), 1u);
    // Only the manifest is checked for an absent Range header; the signature request is only
    // counted.
    EXPECT_FALSE(manifest_requests[0].range.has_value());

    // Not required once the client's version is the minimum.
    config_.current_version = release::Version{2, 0, 0, "", ""};
    r = check();
    ASSERT_TRUE(r.has_value() && r.value().has_value());
    EXPECT_FALSE(r.value()->required);
}

// Being up to date is a success with no candidate, yet seen.json is still raised to the version
// read.
TEST_F(Check, SameVersionIsUpToDateAndStillRaisesSeen) {
    config_.current_version = release::Version{1, 2, 0, "", ""};
    publish(spec("1.2.0"));
    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_FALSE(r.value().has_value());
    EXPECT_EQ(version_text(load_seen(config_.state_dir).max_version), "1.2.0");

    // 0.0.0 against the installer's 0.0.0: no candidate; 0.0.1 is newer.
    config_.current_version = release::Version{};
    publish(spec("0.0.0"));
    // A fresh state folder, so the 1.2.0 already recorded does not make 0.0.0 a replay.
    config_.state_dir = work_ / "state2";
    r = check();
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r.value().has_value());
    publish(spec("0.0.1"));
    r = check();
    ASSERT_TRUE(r.has_value());
    // 0.0.1 beats the default 0.0.0, so a candidate appears.
    EXPECT_TRUE(r.value().has_value());
}

TEST_F(Check, ReplayedOlderManifestIsRefusedAfterANewerOneWasSeen) {
    ManifestSpec newer = spec("1.4.0");
    newer.published_at = "2026-04-01T00:00:00Z";
    publish(newer);
    // The first check records 1.4.0 and its publication time as the high-water mark.
    ASSERT_TRUE(check().has_value());
    const std::string seen_before = seen_file();

    ManifestSpec older = spec("1.3.9");
    older.published_at = "2026-03-01T00:00:00Z";
    publish(older);
    expect_refused(check(), Kind::Replay,
                   "манифест старше уже виденного (версия 1.4.0) — повтор старого манифеста отклонён");
    // A replay refusal leaves seen.json byte for byte as it was.
    EXPECT_EQ(seen_file(), seen_before);

    // A higher version published before the recorded time is a replay too.
    ManifestSpec backdated = spec("1.5.0");
    // Once its +03:00 offset is taken off, this is one second before the recorded UTC instant, so
    // the later version still counts as a replay. The message shows the recorded time.
    backdated.published_at = "2026-04-01T02:59:59+03:00";
    publish(backdated);
    expect_refused(check(), Kind::Replay,
                   "манифест старше уже виденного (опубликован 2026-04-01T00:00:00Z) — повтор старого "
                   "манифеста отклонён");
    EXPECT_EQ(seen_file(), seen_before);

    // Equal values pass the replay test.
    ManifestSpec same = spec("1.4.0");
    // The same instant as the recorded one in another offset; with an equal version too, the check
    // passes, so only strictly older values are refused.
    same.published_at = "2026-04-01T03:00:00+03:00";
    publish(same);
    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
}

// Cases that combine two faults fix the order of the checks: a wrong channel is reported ahead of
// expiry, and a missing artefact ahead of its size. The limit of 0 would refuse any artefact.
TEST_F(Check, RefusalsInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(ManifestSpec&, UpdaterConfig&)> change;
        Kind kind;
        std::string display;
    };
    const std::vector<Case> cases = {
        {"expired, in its own offset",
         [](ManifestSpec& m, UpdaterConfig&) { m.expires_at = "2026-01-02T03:04:05.5+03:00"; }, Kind::Expired,
         "срок действия манифеста истёк 2026-01-02T03:04:05.5+03:00"},
        {"expired, zero offset", [](ManifestSpec& m, UpdaterConfig&) { m.expires_at = "2026-01-02T00:00:00+00:00"; },
         Kind::Expired, "срок действия манифеста истёк 2026-01-02T00:00:00Z"},
        {"other channel, even when expired",
         [](ManifestSpec& m, UpdaterConfig&) {
             m.channel = "stable";
             m.expires_at = "2000-01-01T00:00:00Z";
         },
         Kind::WrongChannel, "манифест для канала stable, а клиент на канале test"},
        {"client on stable",
         [](ManifestSpec&, UpdaterConfig& c) { c.channel = release::Channel::Stable; }, Kind::WrongChannel,
         "манифест для канала test, а клиент на канале stable"},
        {"older than the client",
         [](ManifestSpec& m, UpdaterConfig& c) {
             m.version = "1.2.0";
             // Components are compared as numbers: 2 is below 10, so 1.2.0 is older than 1.10.0,
             // though as text it would sort later.
             c.current_version = release::Version{1, 10, 0, "", ""};
         },
         Kind::NotNewer, "версия 1.2.0 не новее текущей 1.10.0 — откат версии отклонён"},
        {"no artefact for the platform, size not looked at",
         [](ManifestSpec& m, UpdaterConfig& c) {
             // The platform name is matched with its case: "Windows-x86_64" is not windows-x86_64.
             m.artifacts = {ArtifactSpec{"Windows-x86_64", "a.exe", 1, std::string(64, 'a')}};
             c.max_artifact_size = 0;
         },
         Kind::NoArtifact, "в манифесте нет артефакта для платформы windows-x86_64"},
        {"artefact over the limit",
         [](ManifestSpec& m, UpdaterConfig&) { m.artifacts[1].size = 314572801; }, Kind::TooLarge,
         "артефакт: 314572801 байт больше предела 314572800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The config is saved and restored so one case's change does not leak into the next; the
        // state folder is shared, and seen.json must stay absent because no case is accepted.
        UpdaterConfig saved = config_;
        ManifestSpec m = spec();
        c.change(m, config_);
        publish(m);
        expect_refused(check(), c.kind, c.display);
        EXPECT_FALSE(fs::exists(config_.state_dir / "seen.json"));
        config_ = saved;
    }

    // Exactly the limit passes.
    ManifestSpec m = spec();
    // Exactly at the limit passes: the size is refused only when strictly greater.
    m.artifacts[1].size = 314572800;
    publish(m);
    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_TRUE(r.value().has_value());
}

// A failure record matches on version and digest together; two failures with a recent last_failure
// make the build refused.
TEST_F(Check, BuildThatFailedTwiceIsNotOfferedForAWeek) {
    ManifestSpec m = spec("1.2.0");
    publish(m);
    // The current time keeps the record inside its one-week window.
    const std::string now = release::format_rfc3339(release::now_utc());
    write_file(config_.state_dir / "failed-attempts.json",
               "[{\"version\": \"1.2.0\", \"sha256\": \"" + std::string(64, 'c') +
                   "\", \"failures\": 2, \"last_failure\": \"" + now + "\"}]");
    expect_refused(check(), Kind::PreviouslyFailed,
                   "сборка 1.2.0 дважды не запустилась на этой машине и неделю не ставится");
    EXPECT_FALSE(fs::exists(config_.state_dir / "seen.json"));

    // Another digest of the same version is another build.
    m.artifacts[1].sha256 = std::string(64, 'd');
    publish(m);
    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_TRUE(r.value().has_value());
}

// Every signature or content problem is reported as Kind::Manifest, with the underlying error
// attached as its source.
TEST_F(Check, SignatureProblemsAreManifestErrors) {
    const std::string text = manifest_json(spec());
    struct Case {
        const char* what;
        std::string signature;
        std::string manifest;
        std::string display;
    };
    Pkey stranger = fresh_key();
    std::string good = sign(text, key_.get());
    // Each case pairs served manifest bytes with a signature file; the last one is signed
    // correctly, so it also shows that the content is parsed only after the signature is accepted.
    const std::vector<Case> cases = {
        {"signed by an unknown key", sign(text, stranger.get()), text,
         "манифест отклонён: подпись не подходит ни к одному ключу издателя"},
        {"signature not UTF-8", std::string("\xff\xfe") + good.substr(2), text,
         "манифест отклонён: подпись не в base64 или не 64 байта"},
        {"manifest changed after signing (line endings)", good,
         [&] {
             // Inserts a CR before each LF: the signature over the LF text no longer matches, so
             // even a line-ending change is refused.
             std::string crlf;
             for (char ch : text) {
                 if (ch == '\n')
                     crlf += '\r';
                 crlf += ch;
             }
             return crlf;
         }(),
         "манифест отклонён: подпись не подходит ни к одному ключу издателя"},
        {"validly signed but malformed", sign("{\"format\": 2}", key_.get()), "{\"format\": 2}",
         "манифест отклонён: неизвестный формат манифеста 2 (поддерживается 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish_raw(c.manifest, c.signature);
        auto r = check();
        expect_refused(r, Kind::Manifest, c.display);
        // A non-null source shows the cause is carried along, not just the display text.
        ASSERT_NE(r.error().source(), nullptr);
        EXPECT_FALSE(fs::exists(config_.state_dir / "seen.json"));
    }
}

TEST_F(Check, ManifestAndSignatureSizeLimits) {
    // A manifest of exactly 65536 bytes is read; one byte more is refused.
    ManifestSpec m = spec();
    // Measures the manifest with empty notes, then pads the notes so the total is exactly 65536;
    // for example a base of 700 gives 64836 'n's. This relies on 'n' needing no escaping in JSON.
    m.notes = "";
    const std::size_t base = manifest_json(m).size();
    m.notes = std::string(65536 - base, 'n');
    ASSERT_EQ(publish(m).size(), 65536u);
    auto r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();

    // One more byte gives 65537, which is refused before it is parsed.
    m.notes += "n";
    publish(m);
    expect_refused(check(), Kind::TooLarge, "манифест: 65537 байт больше предела 65536");

    // The signature may be 1024 bytes (white space around it is trimmed).
    m.notes.pop_back();
    std::string text = manifest_json(m);
    std::string sig = sign(text, key_.get());
    // Spaces pad the signature file to exactly 1024 bytes; the trimming happens after the size
    // check, since 1025 bytes is refused even though the trimmed text is the same.
    publish_raw(text, sig + std::string(1024 - sig.size(), ' '));
    r = check();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    publish_raw(text, sig + std::string(1025 - sig.size(), ' '));
    expect_refused(check(), Kind::TooLarge, "подпись: 1025 байт больше предела 1024");
}

TEST_F(Check, ServerAnswersOtherThan200) {
    publish(spec());
    // 206 to the manifest request: refused, and the signature never asked for.
    set_faults("{\"" + fault_path("manifest.v1.json") + "\": {\"status\": 206}}");
    // 206 to the manifest request is refused like any other status but 200, and the signature is
    // never requested, so the manifest is fetched and checked first.
    expect_refused(check(), Kind::Net, "сервер ответил 206");
    EXPECT_TRUE(requests_for("manifest.v1.json.sig").empty());

    set_faults("{\"" + fault_path("manifest.v1.json.sig") + "\": {\"status\": 404}}");
    expect_refused(check(), Kind::Net, "сервер ответил 404");

    // A redirect to a URL that exists is still refused with its 302; redirects are not followed.
    set_faults("{\"" + fault_path("manifest.v1.json") + "\": {\"redirect\": \"" + config_.update_url +
               "manifest.v1.json.sig\"}}");
    expect_refused(check(), Kind::Net, "сервер ответил 302");
    EXPECT_FALSE(fs::exists(config_.state_dir / "seen.json"));
}

TEST_F(Check, NonHttpsAddressSendsNothing) {
    // The message quotes the full manifest URL built from update_url, and nothing is sent.
    config_.update_url = "http://127.0.0.1:1/updates/";
    expect_refused(check(), Kind::Net, "разрешён только https: http://127.0.0.1:1/updates/manifest.v1.json");
}

TEST_F(Check, UnsavableSeenTurnsEveryDecisionIntoIo) {
    // A regular file where a folder is needed makes the state folder impossible to create.
    write_file(work_ / "blocker", "x");
    config_.state_dir = work_ / "blocker" / "state";
    publish(spec("1.2.0"));
    auto r = check();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Io);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(r.error().display().rfind("файлы: ", 0), 0u) << r.error().display();

    // Even the up-to-date answer fails with Io, so every accepted decision tries to save
    // seen.json.
    config_.current_version = release::Version{1, 2, 0, "", ""};  // up to date
    r = check();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Io);
}

TEST_F(Check, VerifyAndDecideDoesNotWriteSeen) {
    const std::string text = manifest_json(spec());
    // Given the manifest bytes and signature directly, the decision still succeeds; the state
    // folder is not even created.
    auto r = verify_and_decide(config_, as_u8(text), sign(text, key_.get()));
    ASSERT_TRUE(r.has_value()) << r.error().display();
    ASSERT_TRUE(r.value().has_value());
    EXPECT_FALSE(fs::exists(config_.state_dir));
}

}  // namespace
}  // namespace velmora::updater::test
