// The update check: is there a signed release, newer than what the client
// has, that this client may install?
//
// check_for_update fetches manifest.v1.json and manifest.v1.json.sig from the
// update server, verify_and_decide verifies the signature and judges the
// manifest (signature and form, channel, expiry, replay, version, platform,
// failure history, size, in that order), and after every successful check
// seen.json in the state folder is raised to the manifest's values, never
// after a refused one. The configuration is lent and never changed; the
// candidate belongs to the caller. Blocking; one call at a time, on the
// caller's thread (the installation job's worker).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "release/channel.h"
#include "release/manifest.h"
#include "release/publisher_key.h"
#include "release/semver.h"
#include "updater/errors.h"
#include "updater/transport.h"

namespace velmora::updater {

// What the caller gives the update client for one check and download.
struct UpdaterConfig {
    std::string update_url;  // base address of the update files, ending in "/"
    std::string platform;    // artefact platform key, e.g. "windows-x86_64"
    std::vector<release::PublisherKey> publisher_keys;  // tried in order
    std::filesystem::path target_path;  // the file the artefact is to replace
    std::filesystem::path state_dir;    // seen.json, failed-attempts.json, staged copies
    std::chrono::milliseconds download_deadline{1'800'000};
    std::chrono::milliseconds retry_backoff{2'000};
    release::Version current_version;
    std::uint64_t max_artifact_size = 314'572'800;
    release::Channel channel = release::Channel::Stable;
};

// A release that passed every test.
struct UpdateCandidate {
    release::Manifest manifest;               // verified
    std::vector<std::uint8_t> manifest_bytes;  // exactly as fetched and verified
    std::string signature;                    // the signature text, invalid UTF-8 replaced by U+FFFD
    release::Artifact artifact;               // the manifest's artefact for the platform
    bool required = false;                    // min_supported > current_version
};

// None: the client is up to date. Network failures are Net, a body over its
// limit TooLarge, a refused manifest the variant of its test, and a seen.json
// that cannot be saved Io (the candidate is then dropped).
Result<std::optional<UpdateCandidate>, UpdateError> check_for_update(const UpdaterConfig& config,
                                                                     const Fetcher& fetcher);

// Judges fetched bytes without touching the network or seen.json (it reads
// seen.json and failed-attempts.json).
Result<std::optional<UpdateCandidate>, UpdateError> verify_and_decide(const UpdaterConfig& config,
                                                                      std::span<const std::uint8_t> manifest_bytes,
                                                                      std::string_view signature);

}  // namespace velmora::updater
