// The update client's state files and its two small file helpers.
//
// In the state folder that the caller names: "seen.json", the highest
// manifest values accepted so far (read and raised here, so that a replayed
// older manifest can be refused), and "failed-attempts.json", the builds that
// failed to start on this machine (only read; nothing here writes it). Both
// are read leniently: a missing, unreadable or malformed file counts as empty,
// whole, never in part.
//
// write_atomic replaces a file in one rename so that a reader sees the old
// file or the complete new one; remove_if_exists deletes a file that may be
// missing. The files belong to the caller's state folder; all functions run
// on the caller's thread (the installation job's worker) and lock nothing:
// two writers of seen.json race, and the later rename wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "release/datetime.h"
#include "release/semver.h"

namespace velmora::updater {

// An operating-system error of a file operation. A failure that the system
// did not report (seen.json holding a time that RFC 3339 cannot write) has a
// code of the generic category and its own message.
struct IoError {
    std::error_code code;
    std::string message;  // empty: the system's message for `code`

    // "<system message> (os error N)", or the message.
    std::string text() const;
};

using IoResult = Result<void, IoError>;

// The highest values accepted so far; an absent field means nothing seen.
struct Seen {
    std::optional<release::Version> max_version;
    std::optional<release::DateTime> max_published_at;
    std::optional<release::Version> max_min_supported;
};

// One build that failed to start on this machine.
struct FailureRecord {
    release::Version version;
    std::string sha256;  // compared byte for byte
    std::uint32_t failures = 0;
    release::DateTime last_failure;
};

// "seen.json" of the state folder; all fields absent when it is missing,
// unreadable or malformed in any part.
Seen load_seen(const std::filesystem::path& state_dir);

// Raises each stored value of "seen.json" to the given one where that is
// higher (a tie keeps the stored value), creates the state folder if needed
// and rewrites the file atomically.
IoResult save_seen(const std::filesystem::path& state_dir, const release::Version& version,
                   const release::DateTime& published_at, const release::Version& min_supported);

// The exact text that save_seen writes for these values; none when a
// date-time cannot be written as RFC 3339 (a year beyond 9999).
std::optional<std::string> seen_json_text(const Seen& seen);

// The records of "failed-attempts.json" less than seven days old at `now`,
// in file order; empty when the file is missing, unreadable or malformed.
std::vector<FailureRecord> load_failures(const std::filesystem::path& state_dir, const release::DateTime& now);

// The records whose last failure lies less than 604800 s before `now`
// (records dated in the future stay).
std::vector<FailureRecord> retain_recent_failures(std::vector<FailureRecord> records, const release::DateTime& now);

// True when a record of the last seven days shows this exact build (version
// including build metadata, digest byte for byte) failing to start twice or
// more. Uses the system clock.
bool previously_failed(const std::filesystem::path& state_dir, const release::Version& version,
                       std::string_view sha256);

// Writes the bytes to a hidden temporary file beside the target
// (".<name>.<pid>.<n>.tmp"), flushes it to disk and renames it over the
// target. On any failure the target is untouched and the temporary file is
// removed. Creates no folders.
IoResult write_atomic(const std::filesystem::path& target, std::span<const std::byte> bytes);
IoResult write_atomic(const std::filesystem::path& target, std::string_view text);

// Deletes a file; one that is not there is no error.
IoResult remove_if_exists(const std::filesystem::path& path);

}  // namespace velmora::updater
