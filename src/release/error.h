// ReleaseError: the one error type of the release library, with its fixed
// Russian display texts. A tag and, for four kinds, one datum; no nested
// cause. Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::release {

struct ReleaseError {
    enum Kind : std::uint8_t {
        NoKeys,                // no publisher key given
        BadSignatureEncoding,  // signature text not strict base64 of 64 bytes
        SignatureMismatch,     // no key verifies the signature
        Parse,                 // text: the JSON reader's message with its position
        UnknownFormat,         // format: the manifest's format number
        BadArtifact,           // text: which artefact and what is wrong
        BadKey,                // text: why a publisher key was refused
    };

    Kind kind = NoKeys;
    std::string text;          // Parse, BadArtifact, BadKey
    std::uint32_t format = 0;  // UnknownFormat

    static ReleaseError no_keys() { return {NoKeys, {}, 0}; }
    static ReleaseError bad_signature_encoding() { return {BadSignatureEncoding, {}, 0}; }
    static ReleaseError signature_mismatch() { return {SignatureMismatch, {}, 0}; }
    static ReleaseError parse(std::string message) { return {Parse, std::move(message), 0}; }
    static ReleaseError unknown_format(std::uint32_t number) { return {UnknownFormat, {}, number}; }
    static ReleaseError bad_artifact(std::string message) { return {BadArtifact, std::move(message), 0}; }
    static ReleaseError bad_key(std::string message) { return {BadKey, std::move(message), 0}; }

    // The user-facing text, e.g. "манифест не разбирается: {text}".
    std::string display() const;
    // The kind's name, with the datum in parentheses where there is one:
    // "NoKeys", "UnknownFormat(2)", "Parse(missing field `notes` at line 1 column 9)".
    std::string debug() const;

    friend bool operator==(const ReleaseError&, const ReleaseError&) = default;
};

// The format number this library reads.
inline constexpr std::uint32_t kSupportedManifestFormat = 1;

}  // namespace velmora::release
