// Path equality of the installation engine: two paths name the same file when
// they are equal component by component, judged on their text alone, never
// through the file system. Backslash and slash both separate; repeated
// separators, "." components and a trailing separator do not count; the drive
// letter is compared without regard to case; everything else (letter case
// included) must match exactly. So a short 8.3 name or a link never equals the
// long path it stands for. Pure; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::installer {

// Windows path texts in UTF-16 (the native form on Windows).
bool same_path_text(std::u16string_view a, std::u16string_view b);

// The same on paths: their native text on Windows; elsewhere their bytes,
// each taken as one unit (so the rules above also hold in native tests).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace velmora::installer
