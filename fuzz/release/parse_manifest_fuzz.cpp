// Any bytes: parse_manifest must give a manifest or an error, never crash,
// and a manifest it gives must satisfy its own rules, its texts well-formed
// UTF-8.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "release/manifest.h"

using namespace velmora::release;

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char c = b(i);
        std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || s.size() - i < n)
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((b(i + k) & 0xC0) != 0x80)
                return false;
        if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) || (c == 0xF0 && b(i + 1) < 0x90) ||
            (c == 0xF4 && b(i + 1) > 0x8F))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = parse_manifest(std::span<const std::uint8_t>(data, size));
    if (result.has_value()) {
        const Manifest& m = result.value();
        if (m.format != kSupportedManifestFormat)
            std::abort();
        if (!is_utf8(m.notes))
            std::abort();
        for (const Artifact& a : m.artifacts)
            if (a.sha256.size() != 64 || !is_relative_artifact_url(a.url) || !is_utf8(a.platform) ||
                m.artifact_for_platform(a.platform) == nullptr)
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
