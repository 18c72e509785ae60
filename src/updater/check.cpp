/*
 * Decides whether a signed release manifest offers an update that may be installed.
 * check_for_update fetches the manifest and its signature from the configured update URL, each
 * under a size cap, and runs decide on them; verify_and_decide runs decide on bytes the caller
 * already holds. decide verifies the signature before reading anything, then checks channel,
 * expiry, replay against the seen state, version, platform artifact, earlier failures and size.
 * Only check_for_update records the manifest in the seen state, and only after decide succeeded.
 */
#include "updater/check.h"

#include <utility>

#include "base/utf8.h"
#include "release/datetime.h"
#include "release/signature.h"
#include "updater/file_ops.h"
#include "updater/state.h"

namespace velmora::updater {
namespace {

// Both names are appended to config.update_url as they stand, with no separator added.
constexpr std::string_view kManifestName = "manifest.v1.json";
constexpr std::string_view kSignatureName = "manifest.v1.json.sig";
// Byte caps given to read_limited: 65536 for the manifest, 1024 for the signature.
constexpr std::uint64_t kManifestMax = 65536;
constexpr std::uint64_t kSignatureMax = 1024;

// The verified manifest, and the candidate if the release may be installed.
struct Decision {
    release::Manifest manifest;
    std::optional<UpdateCandidate> candidate;
};

// The first failing check returns its error. An equal version yields a Decision with no candidate,
// so callers get an empty optional rather than an error.
Result<Decision, UpdateError> decide(const UpdaterConfig& config, std::span<const std::uint8_t> manifest_bytes,
                                     std::string_view signature) {
    // Signature first: nothing of the manifest is read before it verifies.
    release::Manifest manifest =
        VELMORA_TRY(release::verify_and_parse(manifest_bytes, signature, config.publisher_keys));

    if (manifest.channel != config.channel)
        return fail(UpdateError::WrongChannel{manifest.channel, config.channel});

    if (release::compare_instants(release::now_utc(), manifest.expires_at) > 0)
        return fail(UpdateError::Expired{release::format_rfc3339(manifest.expires_at)});

    // Both replay checks are strict: a manifest equal to the highest seen version or time passes.
    // With 2.1 seen, manifest 2.1 goes on and 2.0 fails.
    const Seen seen = load_seen(config.state_dir);
    if (seen.max_version.has_value() && manifest.version < *seen.max_version)
        return fail(UpdateError::Replay{"версия " + release::to_string(*seen.max_version)});
    if (seen.max_published_at.has_value() &&
        release::compare_instants(manifest.published_at, *seen.max_published_at) < 0)
        return fail(UpdateError::Replay{"опубликован " + release::format_rfc3339(*seen.max_published_at)});

    // This runs after the replay checks, so an older manifest already below the seen maximum is
    // reported as Replay, not NotNewer.
    if (manifest.version == config.current_version)
        return Decision{std::move(manifest), std::nullopt};
    if (manifest.version < config.current_version)
        return fail(UpdateError::NotNewer{manifest.version, config.current_version});

    const release::Artifact* artifact = manifest.artifact_for_platform(config.platform);
    if (artifact == nullptr)
        return fail(UpdateError::NoArtifact{config.platform});

    // The check is keyed by version and artifact hash, so the same version republished with a
    // different hash is not refused here.
    if (previously_failed(config.state_dir, manifest.version, artifact->sha256))
        return fail(UpdateError::PreviouslyFailed{manifest.version});

    if (artifact->size > config.max_artifact_size)
        return fail(UpdateError::TooLarge{"артефакт", artifact->size, config.max_artifact_size});

    // The last field is true when the running version is below the manifest's min_supported. The
    // raw manifest bytes and signature are copied in with the parsed manifest.
    UpdateCandidate candidate{
        manifest,
        std::vector<std::uint8_t>(manifest_bytes.begin(), manifest_bytes.end()),
        std::string(signature),
        *artifact,
        manifest.min_supported > config.current_version,
    };
    // The candidate took a copy of manifest above, so moving manifest here leaves the candidate
    // whole.
    return Decision{std::move(manifest), std::move(candidate)};
}

// One of the two small files of the check, read whole under its limit.
Result<std::vector<std::uint8_t>, UpdateError> fetch_small(const Fetcher& fetcher, const std::string& url,
                                                           std::uint64_t max, std::string_view what) {
    FetchResponse response = VELMORA_TRY(fetcher.fetch(url, 0));
    // Any status but 200 is an error, including other 2xx codes, and the body is then not read.
    if (response.status != 200)
        return fail(NetError{NetError::Status{response.status}});
    return read_limited(std::move(response.body), max, what);
}

}  // namespace

Result<std::optional<UpdateCandidate>, UpdateError> verify_and_decide(const UpdaterConfig& config,
                                                                      std::span<const std::uint8_t> manifest_bytes,
                                                                      std::string_view signature) {
    Decision decision = VELMORA_TRY(decide(config, manifest_bytes, signature));
    return std::move(decision.candidate);
}

Result<std::optional<UpdateCandidate>, UpdateError> check_for_update(const UpdaterConfig& config,
                                                                     const Fetcher& fetcher) {
    const std::string manifest_url = config.update_url + std::string(kManifestName);
    std::vector<std::uint8_t> manifest_bytes =
        VELMORA_TRY(fetch_small(fetcher, manifest_url, kManifestMax, "манифест"));

    const std::string signature_url = config.update_url + std::string(kSignatureName);
    std::vector<std::uint8_t> signature_bytes =
        VELMORA_TRY(fetch_small(fetcher, signature_url, kSignatureMax, "подпись"));
    // Bytes that are not valid UTF-8 are replaced, not rejected, and the replaced text is what
    // decide verifies.
    const std::string signature = utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(signature_bytes.data()), signature_bytes.size()));

    Decision decision = VELMORA_TRY(decide(config, manifest_bytes, signature));

    auto saved = save_seen(config.state_dir, decision.manifest.version, decision.manifest.published_at,
                           decision.manifest.min_supported);
    // If the seen state cannot be saved, the call fails with an Io error even though the manifest
    // passed every check.
    if (!saved.has_value())
        return fail(UpdateError::Io{saved.error().text()});
    return std::move(decision.candidate);
}

}  // namespace velmora::updater
