// Text helpers of the installation engine: the display text of a path and
// the comparison that folds only ASCII capitals. Pure functions; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::installer {

// The path as UTF-8 text (on Windows its UTF-16 form, unpaired surrogates
// shown as U+FFFD).
std::string path_display_text(const std::filesystem::path& path);

// Same length in bytes and equal byte for byte once A-Z are mapped to a-z;
// every other byte (each byte of a non-ASCII letter too) must be identical.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velmora::installer
