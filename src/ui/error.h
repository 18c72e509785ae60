// UiError: the one error type of the UI layer (portable and Win32 halves).
//
// Display texts are fixed and produced by a switch that names every case;
// data travels in the fields. A plain value; may cross threads.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::ui {

struct UiError {
    enum class Kind : std::uint8_t {
        Asset,           // the asset source failed: detail is its text, path the asset
        AssetMissing,    // the asset source has no data under path
        SvgSyntax,       // the document is not well-formed for our reader: offset, detail
        SvgUnsupported,  // well-formed, but outside the subset we draw: offset, detail
        Os,              // an operating-system call failed: code (Win32 error / errno), detail names the call
        Com,             // a COM / Direct2D / DirectWrite / WIC call failed: code is the HRESULT, detail names the call
        WindowGone,      // the window has closed: detail names the operation
        AppGone,         // the application has quit: detail names the operation
        ImageFormat,     // no image format to write for path's extension
    };

    Kind kind = Kind::Asset;
    std::string path;     // asset path, or a file path
    std::string detail;   // what failed, in a few words (English, for diagnostics)
    std::size_t offset = 0;  // byte offset into an SVG document
    std::uint32_t code = 0;  // Os / Com code

    // Russian, for the user: fixed text per kind, then the data.
    std::string display() const;
    bool operator==(const UiError&) const = default;
};

}  // namespace velmora::ui
