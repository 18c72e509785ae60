// download_and_stage end to end against the local HTTPS server and its
// faults: resumption, retries, deadline, size and digest checks, staging,
// and what becomes of the partial file in each outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "client_support.h"
#include "release/manifest.h"
#include "release/signature.h"
#include "updater/download.h"
#include "updater/file_ops.h"

namespace velmora::updater::test {
namespace {

using Kind = UpdateError::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A monotonic clock that moves only when told to, and a sleep that records
// its pauses instead of taking them.
struct FakeClock {
    // Starts at the clock's zero point; only the fake sleep and the scripted jump move it.
    std::chrono::steady_clock::time_point t{};
    int calls = 0;
    int jump_at_call = -1;  // on this call of now(), time first jumps ahead
    seconds jump{0};
    std::vector<milliseconds> sleeps;

    // The returned DownloadClock captures this, so the FakeClock must stay at the same address
    // while it is in use. Tests reassign clock_ with a fresh value rather than replacing the
    // object, which keeps the address.
    DownloadClock clock() {
        return DownloadClock{
            [this] {
                // calls starts at 0 and only grows, so the default -1 never matches and time never
                // jumps.
                if (++calls == jump_at_call)
                    t += jump;
                return t;
            },
            [this](milliseconds d) {
                sleeps.push_back(d);
                // A sleep advances the fake time by its length, so a deadline check made later
                // sees the pause.
                t += d;
            },
        };
    }
};

struct Progress {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // Captures this for the same reason as FakeClock::clock(); each call records (bytes so far,
    // total).
    ProgressFn fn() {
        return [this](std::uint64_t got, std::uint64_t total) { calls.emplace_back(got, total); };
    }
};

// A body that hands out exactly the scripted reads, as a slow or segmented
// connection would. The agent fills every read it can from the local server,
// so read boundaries inside a body can be chosen only here.
struct ScriptedRead {
    std::string bytes;
    std::optional<ReadError::Kind> error;
};

ScriptedRead bytes_read(std::string bytes) { return {std::move(bytes), std::nullopt}; }
ScriptedRead failed_read(ReadError::Kind kind) { return {{}, kind}; }

// Each read() consumes one scripted entry: bytes, an error, or 0 once the list is used up, which
// ends the body.
struct ScriptedBody {
    std::vector<ScriptedRead> reads;
    std::size_t next = 0;

    Result<std::size_t, ReadError> read(std::span<std::uint8_t> buffer) {
        if (next == reads.size())
            return std::size_t{0};
        const ScriptedRead& r = reads[next++];
        if (r.error)
            return fail(ReadError{*r.error, "scripted"});
        // Flags a script that gives more than the buffer holds; the min keeps the copy inside the
        // buffer, dropping the excess.
        EXPECT_LE(r.bytes.size(), buffer.size());
        const std::size_t n = std::min(r.bytes.size(), buffer.size());
        std::memcpy(buffer.data(), r.bytes.data(), n);
        return n;
    }
};

// Answers the requests in turn with scripted statuses and bodies, and
// records the offset each one asked for.
struct ScriptedFetcher {
    struct Answer {
        std::uint16_t status = 200;
        std::vector<ScriptedRead> reads;
    };
    std::vector<Answer> answers;
    std::vector<std::uint64_t> offsets;

    // Each request records its starting offset and takes the next answer in turn; a request beyond
    // the script gets a NetError with status 599. The body gets its own copy of the answer's
    // reads.
    Fetcher fetcher() {
        return Fetcher{[this](std::string_view, std::uint64_t from) -> Result<FetchResponse, NetError> {
            offsets.push_back(from);
            if (offsets.size() > answers.size())
                return fail(NetError{NetError::Status{599}});
            const Answer& a = answers[offsets.size() - 1];
            return FetchResponse{BodyReader::from(ScriptedBody{a.reads}), a.status};
        }};
    }
};

class Download : public ServerTest {
protected:
    // A fixed deadline and a 2 s backoff, so the expected pauses (2, 4, 8, 16 s) and the timeout
    // message are predictable.
    void SetUp() override {
        ServerTest::SetUp();
        config_.download_deadline = seconds(1800);
        config_.retry_backoff = seconds(2);
    }

    // A candidate for `bytes` served as "app.bin" (or for the manifest's
    // claim about them, when `claimed` differs from what is served).
    UpdateCandidate candidate_for(std::string_view served, std::optional<std::string_view> claimed = {}) {
        // claimed can differ from what is served, to provoke size or digest mismatches; the
        // manifest describes the claim.
        std::string_view claim = claimed ? *claimed : served;
        serve("app.bin", served);
        ManifestSpec m;
        m.version = "1.2.0";
        m.notes = "notes";
        m.artifacts = {ArtifactSpec{"windows-x86_64", "app.bin", claim.size(), sha256_of(claim)}};
        // Points the config at this test's own folder on the server.
        config_.update_url = update_url_ + name_ + "/";
        std::string text = manifest_json(m);
        std::string signature = sign(text, key_.get());
        auto manifest = release::parse_manifest(text);
        EXPECT_TRUE(manifest.has_value());
        // Manifest bytes and signature come from the same text, so the staged copies can be
        // compared with them exactly. required is set to true.
        return UpdateCandidate{manifest.value(), std::vector<std::uint8_t>(text.begin(), text.end()), signature,
                               manifest.value().artifacts[0], true};
    }

    Result<StagedUpdate, UpdateError> run(const UpdateCandidate& c) {
        return download_and_stage(config_, fetcher_, c, progress_.fn(), clock_.clock());
    }

    fs::path partial_for(const UpdateCandidate& c) const {
        // A hidden name in the target's folder that includes the first 16 hex digits of the
        // artefact digest, so each build has its own partial file.
        return config_.target_path.parent_path() / (".kx-desktop.exe." + c.artifact.sha256.substr(0, 16) + ".part");
    }
    fs::path staged() const { return config_.target_path.parent_path() / "kx-desktop.exe.new"; }

    void faults(const std::string& json_for_app_bin) {
        // Faults apply only to requests for app.bin.
        set_faults("{\"" + fault_path("app.bin") + "\": " + json_for_app_bin + "}");
    }

    // The Range header of each app.bin request, nullopt for a request of the whole file.
    std::vector<std::optional<std::string>> ranges() const {
        std::vector<std::optional<std::string>> out;
        for (const auto& r : requests_for("app.bin"))
            out.push_back(r.range);
        return out;
    }

    void expect_error(const Result<StagedUpdate, UpdateError>& r, Kind kind, const std::string& display) {
        ASSERT_FALSE(r.has_value()) << "expected " << display;
        EXPECT_EQ(r.error().kind(), kind) << r.error().debug();
        EXPECT_EQ(r.error().display(), display);
    }

    FakeClock clock_;
    Progress progress_;
};

using Ranges = std::vector<std::optional<std::string>>;

TEST_F(Download, DownloadsVerifiesAndStages) {
    const std::string bytes = pattern_bytes(300000);
    UpdateCandidate c = candidate_for(bytes);
    // An older staged file is replaced; the partial file is gone afterwards because it was renamed
    // into place.
    write_file(staged(), "an older staged file");
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    const StagedUpdate& s = r.value();
    EXPECT_EQ(s.path, staged());
    EXPECT_EQ(s.notes, "notes");
    EXPECT_EQ(s.sha256, c.artifact.sha256);
    EXPECT_EQ(release::to_string(s.version), "1.2.0");
    EXPECT_TRUE(s.required);
    EXPECT_EQ(read_file(staged()), bytes);
    EXPECT_FALSE(fs::exists(partial_for(c)));
    EXPECT_EQ(read_file(staged_manifest_path(config_.state_dir)),
              std::string(c.manifest_bytes.begin(), c.manifest_bytes.end()));
    EXPECT_EQ(read_file(staged_signature_path(config_.state_dir)), c.signature);
    EXPECT_EQ(ranges(), (Ranges{std::nullopt}));
    EXPECT_TRUE(clock_.sleeps.empty());

    // One call per chunk written (a read of at most 64 KiB), ending at the size.
    ASSERT_FALSE(progress_.calls.empty());
    // Progress must rise on every call by at most 65536 and always report the full size; for
    // example 300000 bytes need at least 5 calls, since 4×65536=262144.
    std::uint64_t before = 0;
    for (const auto& [got, total] : progress_.calls) {
        EXPECT_GT(got, before);
        EXPECT_LE(got - before, 65536u);
        EXPECT_EQ(total, bytes.size());
        before = got;
    }
    EXPECT_EQ(before, bytes.size());
}

// Each read is a chunk of its own: checked against the size, written and
// reported before the next read, whatever its length.
TEST_F(Download, EveryReadIsCheckedWrittenAndReportedByItself) {
    // 67536 is 65536 + 1000: one full chunk already on disk and 1000 bytes to fetch.
    const std::string bytes = pattern_bytes(67536);
    using Calls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    struct Case {
        const char* what;
        std::string claimed;  // what the manifest names
        std::string partial;  // on disk before the call
        std::vector<ScriptedFetcher::Answer> answers;
        std::vector<std::uint64_t> offsets;
        Calls progress;
        std::string error;  // display text; empty: staged
    };
    // Resumed: progress counts from the partial length, 65536+1000=66536, then 67536, with no call
    // for the part already on disk. Interrupted reads are retried on the same request, with no new
    // offset and no sleep. Longer body: after 2000 of the claimed 2500, the third read would reach
    // 3000, so it is refused unwritten and the fourth is never made. Broken after the last byte:
    // all 3000 bytes arrived, so the error does not lead to another request.
    const Case cases[] = {
        {"resumed at 65536, first read of 1000 bytes",
         bytes,
         bytes.substr(0, 65536),
         {{206, {bytes_read(bytes.substr(65536, 1000)), bytes_read(bytes.substr(66536))}}},
         {65536},
         {{66536, 67536}, {67536, 67536}},
         ""},
        {"interrupted reads are repeated at once",
         bytes.substr(0, 3000),
         "",
         {{200,
           {bytes_read(bytes.substr(0, 1000)), failed_read(ReadError::Kind::Interrupted),
            failed_read(ReadError::Kind::Interrupted), bytes_read(bytes.substr(1000, 2000))}}},
         {0},
         {{1000, 3000}, {3000, 3000}},
         ""},
        {"body longer than announced: the read that passes the size is not written",
         bytes.substr(0, 2500),
         "",
         {{200,
           {bytes_read(bytes.substr(0, 1000)), bytes_read(bytes.substr(1000, 1000)),
            bytes_read(bytes.substr(2000, 1000)), bytes_read(bytes.substr(3000, 1000))}}},
         {0},
         {{1000, 2500}, {2000, 2500}},
         "размер артефакта не совпал с манифестом: ждали 2500, получили 3000"},
        {"broken after the last byte: verified without another request",
         bytes.substr(0, 3000),
         "",
         {{200, {bytes_read(bytes.substr(0, 3000)), failed_read(ReadError::Kind::Other)}}},
         {0},
         {{3000, 3000}},
         ""},
    };
    // Partial and staged files, clock and progress are reset each case. The partial must be gone
    // in every outcome: renamed on success, deleted on a size mismatch.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        UpdateCandidate c = candidate_for(k.claimed);
        fs::remove(partial_for(c));
        fs::remove(staged());
        if (!k.partial.empty())
            write_file(partial_for(c), k.partial);
        ScriptedFetcher scripted{k.answers, {}};
        clock_ = FakeClock{};
        progress_ = Progress{};
        auto r = download_and_stage(config_, scripted.fetcher(), c, progress_.fn(), clock_.clock());
        EXPECT_EQ(scripted.offsets, k.offsets);
        EXPECT_EQ(progress_.calls, k.progress);
        EXPECT_TRUE(clock_.sleeps.empty());
        EXPECT_FALSE(fs::exists(partial_for(c)));
        if (k.error.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().display();
            EXPECT_EQ(read_file(staged()), k.claimed);
        } else {
            expect_error(r, Kind::SizeMismatch, k.error);
            EXPECT_FALSE(fs::exists(staged()));
        }
    }
}

TEST_F(Download, ArtefactOverTheLimitTouchesNothing) {
    UpdateCandidate c = candidate_for(pattern_bytes(1000));
    write_file(partial_for(c), "partial");
    // One byte under the claimed 1000: refused before any request, leaving the existing partial
    // file untouched.
    config_.max_artifact_size = 999;
    expect_error(run(c), Kind::TooLarge, "артефакт: 1000 байт больше предела 999");
    EXPECT_EQ(read_file(partial_for(c)), "partial");
    EXPECT_TRUE(ranges().empty());
}

TEST_F(Download, CompletePartialFileIsVerifiedWithoutARequestEvenAfterTheDeadline) {
    const std::string bytes = pattern_bytes(5000);
    UpdateCandidate c = candidate_for(bytes);
    write_file(partial_for(c), bytes);
    // Even with a zero deadline a complete partial file is verified and staged with no request,
    // and no progress is reported for it.
    config_.download_deadline = seconds(0);
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    EXPECT_TRUE(fs::exists(staged_manifest_path(config_.state_dir)));
    EXPECT_TRUE(ranges().empty());
    EXPECT_TRUE(progress_.calls.empty());
}

TEST_F(Download, PartialFileLargerThanTheArtefactStartsAfresh) {
    const std::string bytes = pattern_bytes(5000);
    UpdateCandidate c = candidate_for(bytes);
    // A 6000-byte partial for a 5000-byte artefact cannot be a prefix; it is discarded and the
    // whole file is requested without a Range or a pause.
    write_file(partial_for(c), pattern_bytes(6000, 7));
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    EXPECT_EQ(ranges(), (Ranges{std::nullopt}));
    EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Download, ResumesAPartialFileWithARange) {
    const std::string bytes = pattern_bytes(66536);
    UpdateCandidate c = candidate_for(bytes);
    write_file(partial_for(c), bytes.substr(0, 65536));
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    EXPECT_EQ(ranges(), (Ranges{"bytes=65536-"}));
    // The remaining 1000 bytes arrive in one read, so there is a single progress call, at 66536.
    ASSERT_EQ(progress_.calls.size(), 1u);
    EXPECT_EQ(progress_.calls[0], std::make_pair(std::uint64_t{66536}, std::uint64_t{66536}));
}

TEST_F(Download, ServerIgnoringTheRangeRestartsTheFile) {
    const std::string bytes = pattern_bytes(200000);
    UpdateCandidate c = candidate_for(bytes);
    write_file(partial_for(c), std::string(100, 'x'));  // not even a prefix: must be overwritten
    faults("{\"ignore_range\": true}");
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    // The client still asks from byte 100, but the server's full answer makes it start over and
    // overwrite the junk.
    EXPECT_EQ(ranges(), (Ranges{"bytes=100-"}));
    ASSERT_FALSE(progress_.calls.empty());
    // A first report of at most 65536 shows counting restarted at 0, not at 100.
    EXPECT_LE(progress_.calls.front().first, 65536u);  // counted from the artefact's start again
}

TEST_F(Download, BrokenTransfersResumeWithDoublingPauses) {
    const std::string bytes = pattern_bytes(300000);
    struct Case {
        int breaks;
        Ranges ranges;
        std::vector<milliseconds> sleeps;
    };
    // Each break after 100000 bytes resumes from what is on disk, after a pause that doubles: 2 s,
    // then 4 s.
    const Case cases[] = {
        {1, {std::nullopt, "bytes=100000-"}, {seconds(2)}},
        {2, {std::nullopt, "bytes=100000-", "bytes=200000-"}, {seconds(2), seconds(4)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("breaks: " + std::to_string(k.breaks));
        UpdateCandidate c = candidate_for(bytes);
        faults("{\"close_after\": 100000, \"times\": " + std::to_string(k.breaks) + "}");
        // Clearing the server's request log makes ranges() show only this case's requests.
        fs::remove(root_ / ".server-requests.jsonl");
        clock_ = FakeClock{};
        auto r = run(c);
        ASSERT_TRUE(r.has_value()) << r.error().display();
        EXPECT_EQ(read_file(staged()), bytes);
        EXPECT_EQ(ranges(), k.ranges);
        EXPECT_EQ(clock_.sleeps, k.sleeps);
        fs::remove(staged());
        set_faults("{}");
    }
}

TEST_F(Download, FourBrokenTransfersAreInterruptedAndKeepThePartialFile) {
    const std::string bytes = pattern_bytes(300000);
    UpdateCandidate c = candidate_for(bytes);
    // Without "times" every transfer breaks after 50000 bytes: four requests leave 200000 bytes on
    // disk, with a pause after each break, the last one included.
    faults("{\"close_after\": 50000}");
    expect_error(run(c), Kind::Interrupted, "загрузка не завершилась за 4 запросов");
    EXPECT_EQ(ranges(), (Ranges{std::nullopt, "bytes=50000-", "bytes=100000-", "bytes=150000-"}));
    EXPECT_EQ(clock_.sleeps, (std::vector<milliseconds>{seconds(2), seconds(4), seconds(8), seconds(16)}));
    EXPECT_EQ(read_file(partial_for(c)), bytes.substr(0, 200000));
    EXPECT_FALSE(fs::exists(staged()));

    // The next call resumes where this one stopped.
    set_faults("{}");
    clock_ = FakeClock{};
    auto r = run(c);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    // The next call resumes at 200000, where the failed one left off.
    EXPECT_EQ(ranges().back(), std::optional<std::string>("bytes=200000-"));
}

TEST_F(Download, StalledBodyTimesOutAndIsResumed) {
    const std::string bytes = pattern_bytes(200000);
    UpdateCandidate c = candidate_for(bytes);
    // The pin comes from the environment, so the new agent accepts only the test server's key.
    auto pin = parse_pin(env_or_empty("VELMORA_SERVER_PIN_HEX"));
    ASSERT_TRUE(pin.has_value());
    // An agent with one timeout shorter than the 4 s stall, so the stalled body fails and the
    // download resumes.
    Agent impatient = build_agent({*pin}, Timeouts{seconds(5), seconds(1), seconds(5)});
    faults("{\"stall_after\": 50000, \"stall_seconds\": 4, \"times\": 1}");
    auto r = download_and_stage(config_, impatient.fetcher(), c, progress_.fn(), clock_.clock());
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(read_file(staged()), bytes);
    auto seen = ranges();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].has_value());
    // Resumed after what the first request delivered before it stalled.
    EXPECT_EQ(seen[1], std::optional<std::string>("bytes=50000-"));
    EXPECT_EQ(clock_.sleeps, (std::vector<milliseconds>{seconds(2)}));
}

TEST_F(Download, DeadlinePassedWhenATransferBreaksStopsWithoutPause) {
    const std::string bytes = pattern_bytes(300000);
    UpdateCandidate c = candidate_for(bytes);
    faults("{\"close_after\": 50000}");
    clock_.jump_at_call = 3;  // start, first pass, then the second pass finds the deadline gone
    // A jump of exactly 1800 s equals the deadline, and that already counts as past it: no pause,
    // TimedOut, and the 50000 bytes stay on disk.
    clock_.jump = seconds(1800);
    expect_error(run(c), Kind::TimedOut, "загрузка не уложилась в 1800 с");
    EXPECT_EQ(ranges(), (Ranges{std::nullopt}));
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_EQ(read_file(partial_for(c)), bytes.substr(0, 50000));
}

TEST_F(Download, RefusedRequestsAreNotRetried) {
    const std::string bytes = pattern_bytes(5000);
    struct Case {
        const char* what;
        std::string fault;
        std::string partial;
        std::string display;
    };
    // Only statuses that answer the request as made are accepted: 206 to a request for the whole
    // file, 416 without a Range, 500, and a redirect each end the call after one request.
    const Case cases[] = {
        {"206 to a request for the whole file", "{\"status\": 206}", "", "сервер ответил 206"},
        {"416 to a request for the whole file", "{\"status\": 416}", "", "сервер ответил 416"},
        {"500 while resuming", "{\"status\": 500}", bytes.substr(0, 100), "сервер ответил 500"},
        {"redirect", "{\"redirect\": \"" + update_url_ + "x\"}", bytes.substr(0, 100), "сервер ответил 302"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        UpdateCandidate c = candidate_for(bytes);
        fs::remove(partial_for(c));
        if (!k.partial.empty())
            write_file(partial_for(c), k.partial);
        faults(k.fault);
        fs::remove(root_ / ".server-requests.jsonl");
        expect_error(run(c), Kind::Net, k.display);
        EXPECT_EQ(ranges().size(), 1u);
        EXPECT_TRUE(clock_.sleeps.empty());
        // Net errors keep the partial file as it was.
        EXPECT_EQ(fs::exists(partial_for(c)), !k.partial.empty());
        if (!k.partial.empty()) {
            EXPECT_EQ(read_file(partial_for(c)), k.partial);
        }
    }

    // A server that is not there, and one whose key matches no pin: the
    // transport's error at once.
    UpdateCandidate c = candidate_for(bytes);
    // Port 1 with nothing listening, and a server whose key matches no pin: the transport error
    // comes back at once, without retries or pauses.
    for (const std::string& base : {std::string("https://127.0.0.1:1"), env_or_empty("VELMORA_SERVER_OTHER_KEY_URL")}) {
        SCOPED_TRACE(base);
        config_.update_url = base + "/updates/" + name_ + "/";
        auto r = run(c);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), Kind::Net);
        EXPECT_EQ(r.error().display().rfind("сеть: ", 0), 0u) << r.error().display();
        EXPECT_TRUE(clock_.sleeps.empty());
    }
}

TEST_F(Download, RangeNotSatisfiableWhileResumingDeletesThePartialFile) {
    const std::string bytes = pattern_bytes(5000);
    UpdateCandidate c = candidate_for(bytes);
    write_file(partial_for(c), bytes.substr(0, 100));
    faults("{\"status\": 416}");
    // 416 while resuming is the one status that counts the partial file as the whole body: a size
    // mismatch with got=100, and the partial file is deleted.
    expect_error(run(c), Kind::SizeMismatch, "размер артефакта не совпал с манифестом: ждали 5000, получили 100");
    EXPECT_FALSE(fs::exists(partial_for(c)));
}

TEST_F(Download, BodyLongerThanAnnouncedIsCutAndDeleted) {
    const std::string served = pattern_bytes(300000);
    // 300000 bytes served against a claim of 150000: got is the size reached by the first chunk
    // that passed the claim, at most one 64 KiB read beyond it.
    UpdateCandidate c = candidate_for(served, std::string_view(served).substr(0, 150000));
    auto r = run(c);
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().kind(), Kind::SizeMismatch) << r.error().debug();
    const auto* e = r.error().get_if<UpdateError::SizeMismatch>();
    EXPECT_EQ(e->expected, 150000u);
    EXPECT_GT(e->got, 150000u);
    EXPECT_LE(e->got, 150000u + 65536u);
    EXPECT_FALSE(fs::exists(partial_for(c)));
    EXPECT_FALSE(fs::exists(staged()));
    // The chunk that passed the size was never written (nor reported).
    ASSERT_FALSE(progress_.calls.empty());
    EXPECT_LE(progress_.calls.back().first, 150000u);
}

TEST_F(Download, BodyShorterThanAnnouncedCountsEveryPass) {
    const std::string claimed = pattern_bytes(150000);
    // 100000 bytes served against 150000 claimed; the body breaks once at 30000 and resumes, and
    // got=100000 counts both passes (30000 + 70000).
    UpdateCandidate c = candidate_for(std::string_view(claimed).substr(0, 100000), claimed);
    faults("{\"close_after\": 30000, \"times\": 1}");
    expect_error(run(c), Kind::SizeMismatch,
                 "размер артефакта не совпал с манифестом: ждали 150000, получили 100000");
    EXPECT_EQ(ranges(), (Ranges{std::nullopt, "bytes=30000-"}));
    EXPECT_FALSE(fs::exists(partial_for(c)));
}

TEST_F(Download, WrongDigestDeletesThePartialFile) {
    const std::string served = pattern_bytes(70000, 1);
    std::string claimed = served;
    // Flipping one bit of the last byte keeps the size but changes the digest, so only the hash
    // check catches it, and nothing is staged or copied.
    claimed[69999] ^= 1;
    UpdateCandidate c = candidate_for(served, claimed);
    expect_error(run(c), Kind::HashMismatch, "SHA-256 артефакта не совпал с манифестом");
    EXPECT_FALSE(fs::exists(partial_for(c)));
    EXPECT_FALSE(fs::exists(staged()));
    EXPECT_FALSE(fs::exists(staged_manifest_path(config_.state_dir)));
}

TEST_F(Download, StalePartialFilesOfTheTargetAreRemoved) {
    const std::string bytes = pattern_bytes(5000);
    UpdateCandidate c = candidate_for(bytes);
    const fs::path dir = config_.target_path.parent_path();
    // Removed: hidden partial names of this target ending in .part other than the current one.
    // Kept: the staged file, temporary files, the target itself, names without the leading dot,
    // another target's partials, and ".partial".
    const std::vector<std::string> stale = {".kx-desktop.exe.0123456789abcdef.part", ".kx-desktop.exe.part",
                                            ".kx-desktop.exe.x.part"};
    const std::vector<std::string> kept = {"kx-desktop.exe.new", ".kx-desktop.exe.123.4.tmp", "kx-desktop.exe",
                                           "kx-desktop.exe.part", ".other.exe.0123456789abcdef.part",
                                           ".kx-desktop.exe.0123456789abcdef.partial"};
    for (const auto& name : stale)
        write_file(dir / name, "stale");
    for (const auto& name : kept)
        write_file(dir / name, "kept");
    write_file(partial_for(c), bytes.substr(0, 100));
    faults("{\"status\": 500}");
    // The cleanup runs even though the request then fails with 500, and the current partial file
    // survives it.
    expect_error(run(c), Kind::Net, "сервер ответил 500");
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(read_file(dir / name), "kept") << name;
    EXPECT_EQ(read_file(partial_for(c)), bytes.substr(0, 100));
}

// The clean-up over a real listing with failed reads put in (the system
// offers no way to make a read of a listing fail on demand): every stale
// file is still found, whatever comes before it, and a read that fails for
// ever ends the listing, not the download.
TEST_F(Download, StaleFileCleanUpSkipsEntriesThatCannotBeRead) {
    const fs::path dir = work_ / "listed";
    const fs::path target = dir / "kx-desktop.exe";
    const fs::path current = dir / ".kx-desktop.exe.fedcba9876543210.part";
    const std::vector<std::string> stale = {".kx-desktop.exe.0123456789abcdef.part", ".kx-desktop.exe.part",
                                            ".kx-desktop.exe.x.part"};
    const std::vector<std::string> kept = {"kx-desktop.exe.new", "kx-desktop.exe", ".other.exe.0123456789abcdef.part",
                                           current.filename().string()};
    for (const auto& name : stale)
        write_file(dir / name, "stale");
    for (const auto& name : kept)
        write_file(dir / name, "kept");

    // The real listing gives every entry once, never "." or "..".
    {
        // next() gives an entry or a read error, then nullopt at the end, and stays nullopt when
        // called again.
        auto listed = detail::FolderListing::open(dir);
        ASSERT_TRUE(listed.has_value()) << listed.error().message();
        std::vector<std::string> names;
        while (std::optional<detail::ListedEntry> entry = listed.value().next()) {
            ASSERT_TRUE(entry->has_value()) << entry->error().message();
            EXPECT_EQ(entry->value().parent_path(), dir);
            names.push_back(entry->value().filename().string());
        }
        std::sort(names.begin(), names.end());
        // Compared with listing(dir) after sorting, since the listing order is not fixed.
        EXPECT_EQ(names, listing(dir));
        EXPECT_FALSE(listed.value().next().has_value());
    }
    EXPECT_FALSE(detail::FolderListing::open(dir / "missing").has_value());

    const std::error_code failed_read = std::make_error_code(std::errc::io_error);
    auto listed = detail::FolderListing::open(dir);
    ASSERT_TRUE(listed.has_value());
    int reads = 0;
    // Fails on read 1, every read divisible by 3 or 7: reads 6 and 7 fail back to back. Failures
    // are skipped, and every stale file is still removed.
    detail::remove_stale_partials(target, current, [&]() -> std::optional<detail::ListedEntry> {
        // The first read fails, then every third, twice in a row at times.
        ++reads;
        if (reads == 1 || reads % 3 == 0 || reads % 7 == 0)
            return detail::ListedEntry(fail(failed_read));
        return listed.value().next();
    });
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(read_file(dir / name), "kept") << name;

    int failures = 0;
    detail::remove_stale_partials(target, current, [&]() -> std::optional<detail::ListedEntry> {
        // The nullopt after 1000 failures only keeps the test from hanging; remove_stale_partials
        // has to stop on its own well before that.
        if (++failures > 1000)
            return std::nullopt;
        return detail::ListedEntry(fail(failed_read));
    });
    EXPECT_LT(failures, 1000) << "a read that keeps failing must end the listing";
}

TEST_F(Download, FileErrorsAreIo) {
    const std::string bytes = pattern_bytes(5000);
    UpdateCandidate c = candidate_for(bytes);

    // The target's folder is missing: the partial file cannot be opened.
    UpdaterConfig saved = config_;
    // A missing folder is reported as Io with the OS error code and is not created.
    config_.target_path = work_ / "missing" / "kx-desktop.exe";
    auto r = run(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Io) << r.error().debug();
    EXPECT_NE(r.error().display().find("(os error "), std::string::npos) << r.error().display();
    EXPECT_FALSE(fs::exists(work_ / "missing"));
    config_ = saved;

    // The staged name is taken by a folder: the rename fails, the complete
    // partial file stays for the next call.
    write_file(staged() / "inside", "x");
    r = run(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Io) << r.error().debug();
    EXPECT_EQ(read_file(partial_for(c)), bytes);
    fs::remove_all(staged());

    // The state folder cannot be made: the staged file stays, copies are missing.
    write_file(work_ / "blocker", "x");
    // The staged file is already in place when the manifest copies fail, and the partial file is
    // gone because it was renamed.
    config_.state_dir = work_ / "blocker" / "state";
    r = run(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Io) << r.error().debug();
    EXPECT_EQ(read_file(staged()), bytes);
    EXPECT_FALSE(fs::exists(partial_for(c)));
}

TEST_F(Download, SiblingAndStagedNames) {
    EXPECT_EQ(sibling_with_suffix(fs::path("a") / "b.exe", ".new"), fs::path("a") / "b.exe.new");
    // The suffix is appended to the whole file name, not put in place of the extension: b.exe
    // becomes b.exe.new.
    EXPECT_EQ(sibling_with_suffix(fs::path("b.exe"), ".new"), fs::path("b.exe.new"));
    EXPECT_EQ(staged_manifest_path(fs::path("s")), fs::path("s") / "staged-manifest.v1.json");
    EXPECT_EQ(staged_signature_path(fs::path("s")), fs::path("s") / "staged-manifest.v1.json.sig");
}

}  // namespace
}  // namespace velmora::updater::test
