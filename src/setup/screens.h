// The wizard's screens: the builders shared by several screens and the texts
// of the progress column. Setup::render (screens.cpp) builds the whole window
// content from the entity on every render; these functions keep no state and
// attach no listeners. UI thread.
#pragma once

#include <string>
#include <string_view>

#include "kit/icons.h"
#include "ui/element.h"

namespace velmora::setup {

// "Velmora  0.1.5": the version caption of the footer.
std::string version_caption();

// Icon on a rounded backdrop, title and subtitle, centred in a growing column.
ui::Element screen_header(kit::Icon icon, std::string_view title, std::string_view subtitle);

// One installation option: icon, title and description.
ui::Element option_row(kit::Icon icon, std::string_view title, std::string_view description);

// The progress headline for fraction x (thresholds compared in 32-bit floats).
std::string_view progress_headline(float x, bool uninstall);

// 100 × x in 32-bit precision, rounded half to even, with "%".
std::string percent_text(float x);

}  // namespace velmora::setup
