/*
 * Renders a ReleaseError as fixed user-facing text or as a debug tag. Both switch on kind and use
 * only the datum that kind carries: text for Parse, BadArtifact and BadKey, format for
 * UnknownFormat.
 */
#include "release/error.h"

namespace velmora::release {

std::string ReleaseError::display() const {
    switch (kind) {
    case NoKeys: return "не задано ни одного открытого ключа издателя";
    case BadSignatureEncoding: return "подпись не в base64 или не 64 байта";
    case SignatureMismatch: return "подпись не подходит ни к одному ключу издателя";
    case Parse: return "манифест не разбирается: " + text;
    case UnknownFormat:
        // The message quotes both the manifest's number and kSupportedManifestFormat.
        return "неизвестный формат манифеста " + std::to_string(format) + " (поддерживается " +
               std::to_string(kSupportedManifestFormat) + ")";
    case BadArtifact: return "неверный артефакт в манифесте: " + text;
    case BadKey: return "неверный ключ: " + text;
    }
    // Reached only for a kind outside the enum; the result is then empty, as it is in debug().
    return {};
}

std::string ReleaseError::debug() const {
    switch (kind) {
    case NoKeys: return "NoKeys";
    case BadSignatureEncoding: return "BadSignatureEncoding";
    case SignatureMismatch: return "SignatureMismatch";
    case Parse: return "Parse(" + text + ")";
    case UnknownFormat: return "UnknownFormat(" + std::to_string(format) + ")";
    case BadArtifact: return "BadArtifact(" + text + ")";
    case BadKey: return "BadKey(" + text + ")";
    }
    return {};
}

}  // namespace velmora::release
