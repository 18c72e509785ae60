// The generated constants of the icon set (icon_documents.cpp, written by
// tools/icons/generate.mjs): one SVG document per Icon value, in Icon order,
// and the licence text. Internal to the kit; constant data, any thread.
#pragma once

#include <array>
#include <string_view>

namespace velmora::kit::detail {

extern const std::string_view kLucideVersion;
extern const std::string_view kIconLicenseText;
extern const std::array<std::string_view, 48> kIconDocuments;

}  // namespace velmora::kit::detail
