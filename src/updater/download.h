// The resumable download: brings a checked candidate's artefact onto the
// disk, verifies it and stages it beside the target.
//
// download_and_stage streams the artefact through the Fetcher into a partial
// file beside the target (".<name>.<first 16 digest digits>.part"), resumes a
// broken transfer with a byte range (at most 4 requests, pauses doubling from
// the configured back-off, one overall deadline on the monotonic clock),
// checks size and SHA-256 against the manifest, renames the file to
// "<name>.new" and leaves copies of the verified manifest and its signature
// in the state folder. It installs nothing. The partial file is the only
// state between calls: a later call for the same artefact resumes it, a call
// for another deletes it as stale.
//
// Everything is borrowed for the call and runs on the caller's thread, which
// also receives the progress calls; the call blocks, pauses included.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "release/semver.h"
#include "updater/check.h"
#include "updater/errors.h"
#include "updater/transport.h"

namespace velmora::updater {

// (bytes in the partial file so far, counted from the artefact's first byte;
// the artefact's size). Called after every chunk written and at no other
// time; it should return quickly, since the download waits for it.
using ProgressFn = std::function<void(std::uint64_t received, std::uint64_t total)>;

// The result of a successful download.
struct StagedUpdate {
    std::string notes;           // the manifest's notes
    std::filesystem::path path;  // the staged file: the target's name followed by ".new"
    std::string sha256;          // the artefact's digest as the manifest has it
    release::Version version;    // the release's version
    bool required = false;       // the candidate's `required`
};

Result<StagedUpdate, UpdateError> download_and_stage(const UpdaterConfig& config, const Fetcher& fetcher,
                                                     const UpdateCandidate& candidate, const ProgressFn& progress);

// The monotonic clock and the sleep between requests. Production uses the
// real ones; tests lend their own so that deadlines and back-offs of minutes
// neither take minutes nor depend on the machine's speed.
struct DownloadClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};

DownloadClock real_download_clock();

Result<StagedUpdate, UpdateError> download_and_stage(const UpdaterConfig& config, const Fetcher& fetcher,
                                                     const UpdateCandidate& candidate, const ProgressFn& progress,
                                                     const DownloadClock& clock);

// The path in the same folder whose file name is the path's file name (as
// text, invalid characters replaced by U+FFFD) followed by the suffix.
std::filesystem::path sibling_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// "staged-manifest.v1.json" and "staged-manifest.v1.json.sig" in the state folder.
std::filesystem::path staged_manifest_path(const std::filesystem::path& state_dir);
std::filesystem::path staged_signature_path(const std::filesystem::path& state_dir);

namespace detail {

// The next entry of a listing of the target's folder (see FolderListing in
// file_ops.h): a path, the error of a read that failed, or nothing at the end.
using NextListedEntry = std::function<std::optional<Result<std::filesystem::path, std::error_code>>()>;

// The clean-up before a download: deletes every entry named "." + the
// target's file name + "." ... ".part" but `current`; a deletion that fails is
// ignored, an entry that cannot be read is skipped. download_and_stage lends
// a FolderListing; tests lend listings with failed reads in them.
void remove_stale_partials(const std::filesystem::path& target, const std::filesystem::path& current,
                           const NextListedEntry& next);

}  // namespace detail

}  // namespace velmora::updater
