// The state folder can be written by any program of the user, so its files
// may hold anything. The input is written as both seen.json and
// failed-attempts.json of a temporary state folder and read back with the
// state module, which must neither crash nor leak, and what it reads must
// follow the files' rules:
//   - bytes that are not UTF-8 count as empty;
//   - seen.json is used whole: what load_seen gives, in the text save_seen
//     writes, reads back the same;
//   - save_seen over the file keeps each stored value that is not lower than
//     the given one and takes the given one otherwise;
//   - load_failures gives, in file order, exactly the records of the file
//     that are less than seven days old.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "release/datetime.h"
#include "release/semver.h"
#include "updater/state.h"

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::release;
using namespace velmora::updater;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// save_seen flushes seen.json to disk on every input: on a memory file
// system, where there is one, that costs nothing (ten times the inputs).
fs::path temp_base() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec))
        return "/dev/shm";
    return fs::temp_directory_path();
}

// One folder per fuzzing process, removed when libFuzzer exits normally.
struct StateDir {
    fs::path path;

    StateDir() : path(temp_base() / ("velmora-fuzz-state-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~StateDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    check(!out.fail());
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        Utf8Step step = decode_utf8(text, at);
        if (!step.valid)
            return false;
        at += step.length;
    }
    return true;
}

Version version(std::string_view text) {
    auto parsed = parse_version(text);
    check(parsed.has_value());
    return parsed.value();
}

DateTime date_time(std::string_view text) {
    auto parsed = parse_rfc3339(text);
    check(parsed.has_value());
    return parsed.value();
}

// Field by field, offset included: equal instants are not enough here.
bool same(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.nanosecond == b.nanosecond && a.offset_minutes == b.offset_minutes;
}

bool same(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || same(*a, *b));
}

bool same(const Seen& a, const Seen& b) {
    return a.max_version == b.max_version && same(a.max_published_at, b.max_published_at) &&
           a.max_min_supported == b.max_min_supported;
}

bool same(const FailureRecord& a, const FailureRecord& b) {
    return a.version == b.version && a.sha256 == b.sha256 && a.failures == b.failures &&
           same(a.last_failure, b.last_failure);
}

bool is_empty(const Seen& seen) {
    return !seen.max_version && !seen.max_published_at && !seen.max_min_supported;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const StateDir dir;
    static const DateTime now = date_time("2026-05-08T12:00:00Z");
    // No date-time RFC 3339 can write lies a week before this one, so at this
    // "now" every record of the file is recent.
    static const DateTime dawn = date_time("0000-01-01T00:00:00Z");
    static const Version given_version = version("1.2.3");
    static const DateTime given_time = date_time("2026-05-01T00:00:00Z");
    static const Version given_min = version("1.0.0");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write_file(dir.path / "seen.json", bytes);
    write_file(dir.path / "failed-attempts.json", bytes);

    const Seen seen = load_seen(dir.path);
    const std::vector<FailureRecord> recent = load_failures(dir.path, now);
    const std::vector<FailureRecord> all = load_failures(dir.path, dawn);

    if (!is_utf8(bytes))
        check(is_empty(seen) && all.empty());

    std::size_t next = 0;
    for (const FailureRecord& record : all) {
        if (now.instant() - record.last_failure.instant() < Duration{604800, 0}) {
            check(next < recent.size() && same(recent[next], record));
            ++next;
        }
    }
    check(next == recent.size());

    // Raising the stored values, as every successful check does.
    check(save_seen(dir.path, given_version, given_time, given_min).has_value());
    const Seen raised = load_seen(dir.path);
    check(raised.max_version ==
          (!seen.max_version || given_version > *seen.max_version ? given_version : *seen.max_version));
    check(raised.max_published_at &&
          same(*raised.max_published_at,
               !seen.max_published_at || compare_instants(given_time, *seen.max_published_at) > 0
                   ? given_time
                   : *seen.max_published_at));
    check(raised.max_min_supported ==
          (!seen.max_min_supported || given_min > *seen.max_min_supported ? given_min : *seen.max_min_supported));

    // What was read, written as save_seen writes it, reads back the same.
    const std::optional<std::string> text = seen_json_text(seen);
    check(text.has_value());
    write_file(dir.path / "seen.json", *text);
    check(same(load_seen(dir.path), seen));
    return 0;
}
