// The download's progress as the setup window shows it: the status text
// "Загружаем Velmora   ·   {done} из {total} МБ" (mebibytes with one decimal)
// and a fraction running from 0.12 to 0.78. install hands download_progress to
// the update client, which calls it on the job's worker after every chunk it
// writes; it holds a reference to the shared status for as long as it lives.
#pragma once

#include <cstdint>
#include <string>

#include "installer/setup_status.h"
#include "updater/download.h"

namespace velmora::installer {

// done ÷ 1048576 and total ÷ 1048576 as doubles, each with one digit after the
// decimal point (nearest, a tie to the even digit).
std::string download_progress_text(std::uint64_t done, std::uint64_t total);

// In 32-bit floats, in this order: done × 0.66, ÷ total, + 0.12.
float download_progress_fraction(std::uint64_t done, std::uint64_t total);

// SetupStatus::set with the fraction and the text above, without a pause.
void download_progress(SharedSetupStatus& status, std::uint64_t done, std::uint64_t total);

// The ProgressFn for download_and_stage, holding the status.
updater::ProgressFn download_progress_fn(SetupStatusRef status);

}  // namespace velmora::installer
