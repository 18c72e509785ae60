/*
 * Turns verified manifest bytes into a Manifest in three stages. A first JSON pass reads only the
 * format number, and a second full pass fills every field through read_record tables. Then each
 * artefact's digest and url are checked. Each table entry is a lambda that captures the record
 * being filled by reference, so read_record writes straight into it. Errors from the JSON reader
 * become Parse errors carrying their line and column text, and the first invalid artefact in file
 * order stops parsing.
 */
#include "release/manifest.h"

#include <algorithm>
#include <array>

#include "release/json_reader.h"

namespace velmora::release {
namespace {

// Index order matters: read_channel maps index 0 to Test and 1 to Stable.
constexpr std::array<std::string_view, 2> kChannelNames = {"test", "stable"};

JsonResult<Channel> read_channel(JsonReader& reader) {
    std::size_t index = VELMORA_TRY(reader.read_unit_variant("Channel", kChannelNames));
    return index == 0 ? Channel::Test : Channel::Stable;
}

JsonResult<Artifact> read_artifact(JsonReader& reader) {
    Artifact a;
    // All four keys are required, and an Artifact in array form has to list its values in this
    // table order.
    const JsonField fields[] = {
        {"platform", true, [&](JsonReader& r) -> JsonResult<void> { a.platform = VELMORA_TRY(r.read_string()); return {}; }},
        {"url", true, [&](JsonReader& r) -> JsonResult<void> { a.url = VELMORA_TRY(r.read_string()); return {}; }},
        {"size", true, [&](JsonReader& r) -> JsonResult<void> { a.size = VELMORA_TRY(r.read_u64()); return {}; }},
        {"sha256", true, [&](JsonReader& r) -> JsonResult<void> { a.sha256 = VELMORA_TRY(r.read_string()); return {}; }},
    };
    VELMORA_TRY(reader.read_record("Artifact", fields));
    return a;
}

// First pass: the format number alone; every other key is skipped.
JsonResult<std::uint32_t> read_format_only(std::string_view text) {
    // Other keys are skipped without checking their types, so a manifest of another format still
    // yields its number and is reported as UnknownFormat rather than as a parse error. finish
    // still rejects trailing text and syntax errors.
    JsonReader reader(text);
    std::uint32_t format = 0;
    const JsonField fields[] = {
        {"format", true, [&](JsonReader& r) -> JsonResult<void> { format = VELMORA_TRY(r.read_u32()); return {}; }},
    };
    VELMORA_TRY(reader.read_record("FormatOnly", fields));
    VELMORA_TRY(reader.finish());
    return format;
}

JsonResult<Manifest> read_manifest(std::string_view text) {
    JsonReader reader(text);
    Manifest m;
    const JsonField fields[] = {
        {"format", true, [&](JsonReader& r) -> JsonResult<void> { m.format = VELMORA_TRY(r.read_u32()); return {}; }},
        {"channel", true, [&](JsonReader& r) -> JsonResult<void> { m.channel = VELMORA_TRY(read_channel(r)); return {}; }},
        {"version", true, [&](JsonReader& r) -> JsonResult<void> { m.version = VELMORA_TRY(r.read_version()); return {}; }},
        {"published_at", true, [&](JsonReader& r) -> JsonResult<void> { m.published_at = VELMORA_TRY(r.read_datetime()); return {}; }},
        {"expires_at", true, [&](JsonReader& r) -> JsonResult<void> { m.expires_at = VELMORA_TRY(r.read_datetime()); return {}; }},
        {"min_supported", true, [&](JsonReader& r) -> JsonResult<void> { m.min_supported = VELMORA_TRY(r.read_version()); return {}; }},
        {"notes", true, [&](JsonReader& r) -> JsonResult<void> { m.notes = VELMORA_TRY(r.read_string()); return {}; }},
        {"artifacts", true, [&](JsonReader& r) -> JsonResult<void> {
             // Each artefact is appended as soon as it is read, so the vector keeps file order.
             return r.read_sequence([&](JsonReader& e) -> JsonResult<void> {
                 m.artifacts.push_back(VELMORA_TRY(read_artifact(e)));
                 return {};
             });
         }},
    };
    VELMORA_TRY(reader.read_record("Manifest", fields));
    VELMORA_TRY(reader.finish());
    return m;
}

// Upper-case digits fail, so a 64-character digest in upper case is rejected.
bool is_lower_hex_digest(std::string_view s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_url_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

const Artifact* Manifest::artifact_for_platform(std::string_view platform) const {
    for (const Artifact& a : artifacts)
        if (a.platform == platform)
            return &a;
    return nullptr;
}

// Splits at each '/' and checks every segment: "a/b.zip" passes; "/a", "a/" and "a//b" each
// produce an empty segment and fail; "a/../b" fails on "..".
bool is_relative_artifact_url(std::string_view url) {
    if (url.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = url.find('/', start);
        // With no further slash the segment runs to the end of the text, and the check after it
        // returns true once that last segment passes.
        std::string_view segment = url.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == ".." ||
            !std::all_of(segment.begin(), segment.end(), is_url_char))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// The text is parsed twice. The format check comes first, so an unsupported format is reported
// before any error in the other fields.
Result<Manifest, ReleaseError> parse_manifest(std::string_view bytes) {
    auto format = read_format_only(bytes);
    if (!format.has_value())
        return fail(ReleaseError::parse(format.error().text()));
    if (format.value() != kSupportedManifestFormat)
        return fail(ReleaseError::unknown_format(format.value()));

    auto manifest = read_manifest(bytes);
    if (!manifest.has_value())
        return fail(ReleaseError::parse(manifest.error().text()));

    // For each artefact the digest is checked before the url, and the first failure returns with a
    // message that begins with the artefact's platform.
    for (const Artifact& a : manifest.value().artifacts) {
        if (!is_lower_hex_digest(a.sha256))
            return fail(ReleaseError::bad_artifact(a.platform + ": sha256 не 64 строчные шестнадцатеричные цифры"));
        if (!is_relative_artifact_url(a.url))
            return fail(ReleaseError::bad_artifact(a.platform + ": url «" + a.url +
                                                   "» должен быть относительным путём из [A-Za-z0-9._-] без «.» и «..»"));
    }
    return std::move(manifest).value();
}

Result<Manifest, ReleaseError> parse_manifest(std::span<const std::uint8_t> bytes) {
    // Views the bytes as characters for the string_view overload; the view refers to the caller's
    // bytes only for the call.
    return parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace velmora::release
