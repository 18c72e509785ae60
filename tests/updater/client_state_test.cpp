// seen.json, failed-attempts.json, write_atomic and remove_if_exists on the
// real file system.
#include <gtest/gtest.h>

#include "client_support.h"
#include "release/datetime.h"
#include "release/semver.h"
#include "updater/state.h"

namespace velmora::updater::test {
namespace {

// Parses a version for test input, recording a non-fatal failure that names the bad text, and
// falls back to a default Version so the test can go on to report its own expectations.
release::Version v(std::string_view text) {
    auto parsed = release::parse_version(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.has_value() ? parsed.value() : release::Version{};
}

// Same as v for RFC 3339 timestamps, falling back to a default DateTime.
release::DateTime t(std::string_view text) {
    auto parsed = release::parse_rfc3339(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.has_value() ? parsed.value() : release::DateTime{};
}

std::string seen_text(const Seen& seen) {
    auto text = seen_json_text(seen);
    return text.has_value() ? *text : "<none>";
}

// Each test gets its own folder under the system temp directory, named from the process id and the
// test name so that parallel runs and tests don't share files. The folder is removed both before
// and after the test; the error_code overload keeps a missing folder from throwing.
class StateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("velmora-state-" + std::to_string(VELMORA_TEST_GETPID()) + "-" + info->name());
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// The state path is two levels below the fixture folder and doesn't exist, so load_seen must treat
// a missing file as empty and save_seen must create both folders.
TEST_F(StateFiles, MissingSeenFileIsEmptyAndSaveCreatesFolderWithExactLayout) {
    fs::path state = dir_ / "a" / "b";
    Seen seen = load_seen(state);
    EXPECT_FALSE(seen.max_version || seen.max_published_at || seen.max_min_supported);

    ASSERT_TRUE(save_seen(state, v("1.3.0-rc.1+b7"), t("2026-03-01T10:20:30.250+03:00"), v("1.0.0")).has_value());
    // The expected text shows the writer's rules: a nanosecond of 250000000 is written as ".25",
    // the +03:00 offset is kept rather than converted to UTC, build metadata "+b7" stays, and keys
    // come in a fixed order with no trailing newline.
    EXPECT_EQ(read_file(state / "seen.json"),
              "{\n"
              "  \"max_version\": \"1.3.0-rc.1+b7\",\n"
              "  \"max_published_at\": \"2026-03-01T10:20:30.25+03:00\",\n"
              "  \"max_min_supported\": \"1.0.0\"\n"
              "}");
    // A lone seen.json shows that no temporary file is left beside it.
    EXPECT_EQ(listing(state), std::vector<std::string>{"seen.json"});

    seen = load_seen(state);
    ASSERT_TRUE(seen.max_version && seen.max_published_at && seen.max_min_supported);
    EXPECT_EQ(*seen.max_version, v("1.3.0-rc.1+b7"));
    // +03:00 is 3 × 60 = 180 minutes.
    EXPECT_EQ(seen.max_published_at->offset_minutes, 180);
    EXPECT_EQ(seen.max_published_at->nanosecond, 250000000u);
}

TEST_F(StateFiles, SeenFileIsReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        const char* expect;  // what seen_json_text writes for the loaded value
    };
    // An empty Seen is written with all three keys present and set to null.
    const std::string none = "{\n  \"max_version\": null,\n  \"max_published_at\": null,\n  \"max_min_supported\": null\n}";
    // Accepted inputs include surrounding whitespace, a lowercase "z" (rewritten as "Z"), unknown
    // keys even when repeated, and a three-element array read in key order. A repeated known key,
    // a wrong type, a wrong array length, a byte-order mark, trailing text and a truncated object
    // all reject the file.
    const Case cases[] = {
        {"", none.c_str()},
        {"{}", none.c_str()},
        {"{\"other\": {\"deep\": [1, {\"x\": null}]}, \"other\": 2}", none.c_str()},
        {"{\"max_version\": \"1.4.0\"}",
         "{\n  \"max_version\": \"1.4.0\",\n  \"max_published_at\": null,\n  \"max_min_supported\": null\n}"},
        {" {\"max_min_supported\": \"2.0.0\", \"max_version\": null, \"max_published_at\": \"2026-01-01T00:00:00z\"}\r\n\t",
         "{\n  \"max_version\": null,\n  \"max_published_at\": \"2026-01-01T00:00:00Z\",\n  \"max_min_supported\": \"2.0.0\"\n}"},
        {"[\"1.4.0\", null, \"1.0.0\"]",
         "{\n  \"max_version\": \"1.4.0\",\n  \"max_published_at\": null,\n  \"max_min_supported\": \"1.0.0\"\n}"},
        // Any fault makes the whole file count as empty, valid fields included.
        {"{\"max_version\": \"1.4.0\"} x", none.c_str()},
        {"{\"max_version\": \"1.4.0\", \"max_min_supported\": \"1.04.0\"}", none.c_str()},
        {"{\"max_version\": \"1.4.0\", \"max_published_at\": \"2026-01-01 00:00:00Z\"}", none.c_str()},
        {"{\"max_version\": \"1.4.0\", \"max_version\": \"1.5.0\"}", none.c_str()},
        {"{\"max_version\": 1}", none.c_str()},
        {"[\"1.4.0\", null]", none.c_str()},
        {"[\"1.4.0\", null, null, null]", none.c_str()},
        {"\"1.4.0\"", none.c_str()},
        {"{\"max_version\": \"1.4.0\"", none.c_str()},
        {"\xEF\xBB\xBF{\"max_version\": \"1.4.0\"}", none.c_str()},
    };
    // Each case overwrites the same file and reloads it from disk, so no state carries over from
    // the previous case.
    for (const auto& c : cases) {
        write_file(dir_ / "seen.json", c.text);
        EXPECT_EQ(seen_text(load_seen(dir_)), c.expect) << "seen.json: " << c.text;
    }
    // A folder in place of the file is unreadable, hence empty.
    fs::remove(dir_ / "seen.json");
    fs::create_directory(dir_ / "seen.json");
    EXPECT_EQ(seen_text(load_seen(dir_)), none);
}

// Each saved field is compared with its own stored value, and the larger of the two is kept.
TEST_F(StateFiles, SaveSeenRaisesEachFieldByItself) {
    ASSERT_TRUE(save_seen(dir_, v("1.3.0"), t("2026-02-01T12:00:00Z"), v("1.1.0")).has_value());

    // Lower version, later time, lower minimum: only the time moves.
    ASSERT_TRUE(save_seen(dir_, v("1.2.0"), t("2026-02-02T00:00:00Z"), v("1.0.0")).has_value());
    Seen seen = load_seen(dir_);
    EXPECT_EQ(release::to_string(*seen.max_version), "1.3.0");
    EXPECT_EQ(release::format_rfc3339(*seen.max_published_at), "2026-02-02T00:00:00Z");
    EXPECT_EQ(release::to_string(*seen.max_min_supported), "1.1.0");

    // A pre-release of the stored version is lower; the same instant in
    // another offset keeps the stored text.
    ASSERT_TRUE(save_seen(dir_, v("1.3.0-rc.1"), t("2026-02-02T03:00:00+03:00"), v("1.2.0")).has_value());
    // 1.3.0-rc.1 sorts below 1.3.0, so the version stays. 03:00+03:00 is the same instant as the
    // stored 00:00Z, and a tie keeps the stored text. 1.2.0 is above 1.1.0, so the minimum rises.
    seen = load_seen(dir_);
    EXPECT_EQ(release::to_string(*seen.max_version), "1.3.0");
    EXPECT_EQ(release::format_rfc3339(*seen.max_published_at), "2026-02-02T00:00:00Z");
    EXPECT_EQ(release::to_string(*seen.max_min_supported), "1.2.0");

    // Build metadata orders too: 1.3.0+b is not the stored 1.3.0.
    ASSERT_TRUE(save_seen(dir_, v("1.3.1"), t("2026-01-01T00:00:00Z"), v("1.0.0")).has_value());
    seen = load_seen(dir_);
    // 1.3.1 is above 1.3.0, so the version rises. January 1 is earlier than the stored time and
    // 1.0.0 is below 1.2.0, so those two stay.
    EXPECT_EQ(release::to_string(*seen.max_version), "1.3.1");
    EXPECT_EQ(release::format_rfc3339(*seen.max_published_at), "2026-02-02T00:00:00Z");
    EXPECT_EQ(release::to_string(*seen.max_min_supported), "1.2.0");
}

// The repeated key makes the file malformed, so it loads as empty and 1.0.0 is stored, not
// compared against 9.0.0.
TEST_F(StateFiles, SaveSeenOverMalformedFileStartsAfresh) {
    write_file(dir_ / "seen.json", "{\"max_version\": \"9.0.0\", \"max_version\": \"9.0.0\"}");
    ASSERT_TRUE(save_seen(dir_, v("1.0.0"), t("2026-01-01T00:00:00Z"), v("1.0.0")).has_value());
    EXPECT_EQ(release::to_string(*load_seen(dir_).max_version), "1.0.0");
}

// An empty state folder is the current folder: it exists, nothing to make.
TEST_F(StateFiles, SaveSeenIntoTheCurrentFolder) {
    // The working directory is process-wide. It is restored before any ASSERT, because an early
    // return would leave the process inside dir_, which TearDown then deletes.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    auto saved = save_seen(fs::path(), v("1.0.0"), t("2026-01-01T00:00:00Z"), v("1.0.0"));
    Seen seen = load_seen(fs::path());
    fs::current_path(before);
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
    ASSERT_TRUE(seen.max_version.has_value());
    EXPECT_EQ(release::to_string(*seen.max_version), "1.0.0");
    EXPECT_EQ(listing(dir_), std::vector<std::string>{"seen.json"});
}

// A path component is a regular file, so the state folder can't be created. The error carries the
// OS code and the file is left untouched.
TEST_F(StateFiles, SaveSeenFailsWhenFolderCannotBeMade) {
    write_file(dir_ / "file", "x");
    auto saved = save_seen(dir_ / "file" / "state", v("1.0.0"), t("2026-01-01T00:00:00Z"), v("1.0.0"));
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().text().find("(os error "), std::string::npos) << saved.error().text();
    EXPECT_EQ(read_file(dir_ / "file"), "x");
}

TEST_F(StateFiles, SaveSeenRefusesATimeRfc3339CannotWrite) {
    // 9999-12-31T23:00-05:00 is 10000-01-01T04:00 UTC. A five-digit year has no RFC 3339 form, so
    // the save must fail before any file, temporary or final, is written.
    release::DateTime far = t("9999-12-31T23:00:00-05:00");
    far = release::from_instant(far.instant(), 0);  // year 10000 in UTC
    ASSERT_EQ(far.year, 10000);
    auto saved = save_seen(dir_, v("1.0.0"), far, v("1.0.0"));
    ASSERT_FALSE(saved.has_value());
    EXPECT_FALSE(saved.error().text().empty());
    EXPECT_FALSE(fs::exists(dir_ / "seen.json"));
    EXPECT_TRUE(listing(dir_).empty());
}

// Builds a FailureRecord from text, in the order version, digest, count, last failure time.
FailureRecord record(std::string_view version, std::string sha, std::uint32_t failures, std::string_view at) {
    return FailureRecord{v(version), std::move(sha), failures, t(at)};
}

// The cutoff is seven days, 604800 s, and a record is kept only if it is strictly younger.
// 14:59:59+03:00 is 11:59:59Z, one second past the cutoff. A record dated in the future has a
// negative age and is kept.
TEST_F(StateFiles, RecentFailuresAreThoseUnderSevenDaysOld) {
    const auto now = t("2026-05-08T12:00:00Z");
    std::vector<FailureRecord> records = {
        record("1.0.0", "a", 2, "2026-05-01T12:00:01Z"),       // 604799 s: stays
        record("1.0.1", "b", 2, "2026-05-01T12:00:00Z"),       // 604800 s: dropped
        record("1.0.2", "c", 2, "2026-05-01T12:00:00.5Z"),     // 604799.5 s: stays
        record("1.0.3", "d", 2, "2026-05-09T12:00:00Z"),       // tomorrow: stays
        record("1.0.4", "e", 2, "2026-05-01T14:59:59+03:00"),  // 604801 s: dropped
    };
    auto kept = retain_recent_failures(records, now);
    std::vector<std::string> versions;
    for (const auto& r : kept)
        versions.push_back(release::to_string(r.version));
    EXPECT_EQ(versions, (std::vector<std::string>{"1.0.0", "1.0.2", "1.0.3"}));
}

// Records use the current time so they count as recent. Object keys may come in any order, extra
// keys such as "why" are ignored, and a four-element array form is accepted. The 4.0.0 entry from
// 2000 falls outside the window, leaving 3.
TEST_F(StateFiles, FailureHistoryMatchesExactBuildFailingTwice) {
    const std::string sha(64, 'a');
    const std::string now = release::format_rfc3339(release::now_utc());
    write_file(dir_ / "failed-attempts.json",
               "[\n"
               "  {\"version\": \"1.0.0\", \"sha256\": \"" + sha + "\", \"failures\": 1, \"last_failure\": \"" + now + "\"},\n"
               "  {\"sha256\": \"" + sha + "\", \"failures\": 2, \"version\": \"2.0.0\", \"last_failure\": \"" + now + "\", \"why\": [1]},\n"
               "  [\"3.0.0+b1\", \"" + sha + "\", 5, \"" + now + "\"],\n"
               "  {\"version\": \"4.0.0\", \"sha256\": \"" + sha + "\", \"failures\": 9, \"last_failure\": \"2000-01-01T00:00:00Z\"}\n"
               "]");
    EXPECT_EQ(load_failures(dir_, release::now_utc()).size(), 3u);
    // A count of 1 doesn't match, while counts of 2 and 5 do.
    EXPECT_FALSE(previously_failed(dir_, v("1.0.0"), sha));  // failed once
    EXPECT_TRUE(previously_failed(dir_, v("2.0.0"), sha));
    // The digest must match exactly: same case, same length.
    EXPECT_FALSE(previously_failed(dir_, v("2.0.0"), std::string(63, 'a') + "A"));  // case differs
    EXPECT_FALSE(previously_failed(dir_, v("2.0.0"), sha + "0"));
    EXPECT_TRUE(previously_failed(dir_, v("3.0.0+b1"), sha));
    // Build metadata is part of the identity, so 3.0.0 and 3.0.0+b2 don't match 3.0.0+b1.
    EXPECT_FALSE(previously_failed(dir_, v("3.0.0"), sha));     // build metadata differs
    EXPECT_FALSE(previously_failed(dir_, v("3.0.0+b2"), sha));
    EXPECT_FALSE(previously_failed(dir_, v("4.0.0"), sha));     // too old
    // A state folder with no history means nothing has failed.
    EXPECT_FALSE(previously_failed(dir_ / "nothing", v("2.0.0"), sha));
}

// One bad entry empties the whole history, even though the first entry is valid. The bad cases are
// a missing field, a null digest, 4294967296 (2^32, which doesn't fit in 32 bits), a negative
// count, a duplicate key, trailing text, a three-element array, and a top-level object instead of
// an array.
TEST_F(StateFiles, MalformedFailureHistoryCountsAsEmpty) {
    const std::string sha(64, 'a');
    const std::string now = release::format_rfc3339(release::now_utc());
    const std::string good = "{\"version\": \"2.0.0\", \"sha256\": \"" + sha + "\", \"failures\": 2, \"last_failure\": \"" + now + "\"}";
    const std::string bad[] = {
        "[" + good + ", {\"version\": \"2.0.0\", \"sha256\": \"" + sha + "\", \"failures\": 2}]",  // no last_failure
        "[" + good + ", {\"version\": \"2.0.0\", \"sha256\": null, \"failures\": 2, \"last_failure\": \"" + now + "\"}]",
        "[" + good + ", {\"version\": \"2.0.0\", \"sha256\": \"x\", \"failures\": 4294967296, \"last_failure\": \"" + now + "\"}]",
        "[" + good + ", {\"version\": \"2.0.0\", \"sha256\": \"x\", \"failures\": -1, \"last_failure\": \"" + now + "\"}]",
        "[" + good + ", {\"version\": \"2.0.0\", \"version\": \"2.0.0\", \"sha256\": \"x\", \"failures\": 1, \"last_failure\": \"" + now + "\"}]",
        "[" + good + "] []",
        "[" + good + ", [\"2.0.0\", \"" + sha + "\", 2]]",
        good,
    };
    for (const auto& text : bad) {
        write_file(dir_ / "failed-attempts.json", text);
        EXPECT_TRUE(load_failures(dir_, release::now_utc()).empty()) << text;
        EXPECT_FALSE(previously_failed(dir_, v("2.0.0"), sha)) << text;
    }
    // The same good entry alone in an array matches, which shows that the empty results above came
    // from its bad neighbours.
    write_file(dir_ / "failed-attempts.json", "[" + good + "]");
    EXPECT_TRUE(previously_failed(dir_, v("2.0.0"), sha));
}

// The new 70000 bytes are shorter than the old 100000, so a stale tail would show up. An empty
// write must then leave an empty file.
TEST_F(StateFiles, WriteAtomicReplacesTheWholeFileAndLeavesNoTemporary) {
    fs::path target = dir_ / "data.bin";
    write_file(target, std::string(100000, 'o'));
    const std::string bytes = pattern_bytes(70000);
    ASSERT_TRUE(write_atomic(target, bytes).has_value());
    EXPECT_EQ(read_file(target), bytes);
    ASSERT_TRUE(write_atomic(target, std::string_view{}).has_value());
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(listing(dir_), std::vector<std::string>{"data.bin"});
}

TEST_F(StateFiles, WriteAtomicIntoMissingFolderFailsWithNotFoundAndLeavesNothing) {
    auto written = write_atomic(dir_ / "missing" / "data.bin", "x");
    ASSERT_FALSE(written.has_value());
    // Either the portable errc mapping or the raw Windows code is accepted. Nothing is created in
    // dir_, so write_atomic doesn't make the missing folder.
    EXPECT_TRUE(written.error().code == std::errc::no_such_file_or_directory ||
                written.error().code.value() == 3 /* ERROR_PATH_NOT_FOUND */)
        << written.error().text();
    EXPECT_NE(written.error().text().find("(os error "), std::string::npos);
    EXPECT_TRUE(listing(dir_).empty());
}

TEST_F(StateFiles, WriteAtomicFailingRenameLeavesTargetAndNoTemporary) {
    // A folder with a file in it cannot be replaced by a file.
    fs::path target = dir_ / "busy";
    // The target is a folder holding a file, so the final rename fails after the temporary file
    // has already been written.
    write_file(target / "inside", "keep");
    auto written = write_atomic(target, "new bytes");
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().text().find("(os error "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(read_file(target / "inside"), "keep");
    // Only the folder remains, so the temporary file is removed after the failed rename.
    EXPECT_EQ(listing(dir_), std::vector<std::string>{"busy"});
}

TEST_F(StateFiles, RemoveIfExists) {
    // A missing file and a missing parent folder both count as success.
    EXPECT_TRUE(remove_if_exists(dir_ / "missing").has_value());
    EXPECT_TRUE(remove_if_exists(dir_ / "no-folder" / "missing").has_value());
    write_file(dir_ / "file", "x");
    EXPECT_TRUE(remove_if_exists(dir_ / "file").has_value());
    EXPECT_FALSE(fs::exists(dir_ / "file"));
    // A folder is not a file to delete: the system's error comes back.
    write_file(dir_ / "folder" / "inside", "x");
    // A non-empty folder can't be removed as a file, so the OS error is returned and the contents
    // stay.
    auto removed = remove_if_exists(dir_ / "folder");
    ASSERT_FALSE(removed.has_value());
    EXPECT_NE(removed.error().text().find("(os error "), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "folder" / "inside"));
}

}  // namespace
}  // namespace velmora::updater::test
