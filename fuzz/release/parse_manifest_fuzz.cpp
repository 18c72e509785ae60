// Any bytes: parse_manifest must give a manifest or an error, never crash,
// and a manifest it gives must satisfy its own rules.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "release/manifest.h"

using namespace velmora::release;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = parse_manifest(std::span<const std::uint8_t>(data, size));
    if (result.has_value()) {
        const Manifest& m = result.value();
        if (m.format != kSupportedManifestFormat)
            std::abort();
        for (const Artifact& a : m.artifacts)
            if (a.sha256.size() != 64 || !is_relative_artifact_url(a.url) || m.artifact_for_platform(a.platform) == nullptr)
                std::abort();
        // The same bytes give the same result.
        auto again = parse_manifest(std::span<const std::uint8_t>(data, size));
        if (!again.has_value() || again.value().artifacts != m.artifacts || again.value().notes != m.notes)
            std::abort();
    } else if (result.error().display().empty()) {
        std::abort();
    }
    return 0;
}
