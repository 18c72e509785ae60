// The release manifest (manifest.v1.json): records, parsing and validation,
// and the artefact lookup by platform.
//
// Only parse_manifest makes a Manifest, so every Manifest has format 1 and
// artefacts whose sha256 is 64 lower-case hexadecimal digits and whose url is
// a relative path (is_relative_artifact_url). A Manifest owns all its parts
// and is an ordinary value: copy it, move it between threads. Pure
// functions; any thread. Call parse_manifest only on bytes whose signature
// has been verified (verify_and_parse in release/signature.h does both).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "release/channel.h"
#include "release/datetime.h"
#include "release/error.h"
#include "release/semver.h"

namespace velmora::release {

// One downloadable file of a release.
struct Artifact {
    std::string platform;  // key a client asks for, e.g. "windows-x86_64"; any text
    std::string url;       // path relative to the update base address
    std::uint64_t size = 0;
    std::string sha256;    // 64 lower-case hexadecimal digits

    friend bool operator==(const Artifact&, const Artifact&) = default;
};

struct Manifest {
    std::uint32_t format = kSupportedManifestFormat;
    Channel channel = Channel::Test;
    Version version;
    DateTime published_at;
    DateTime expires_at;
    Version min_supported;
    std::string notes;
    std::vector<Artifact> artifacts;  // in file order

    // The first artefact whose platform equals `platform` byte for byte, or
    // nullptr. The pointer lives as long as this manifest is unchanged.
    const Artifact* artifact_for_platform(std::string_view platform) const;
};

// Reads the manifest bytes: first only `format` (UnknownFormat unless 1),
// then the whole manifest, then each artefact's digest and url in order.
// Failures: Parse (the JSON reader's message and position), UnknownFormat,
// BadArtifact.
Result<Manifest, ReleaseError> parse_manifest(std::span<const std::uint8_t> bytes);
Result<Manifest, ReleaseError> parse_manifest(std::string_view bytes);

// True when the text is one or more segments joined by single "/", each
// non-empty, neither "." nor "..", and made only of A-Z a-z 0-9 . _ -.
bool is_relative_artifact_url(std::string_view url);

}  // namespace velmora::release
