#include "installer/download_progress.h"

#include <charconv>
#include <utility>

namespace velmora::installer {

namespace {

// to_chars rounds the exact binary value, so a true tie goes to the even
// digit, unlike some C runtimes' printf.
std::string one_decimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (ec != std::errc())
        return "?";
    return std::string(buffer, end);
}

}  // namespace

std::string download_progress_text(std::uint64_t done, std::uint64_t total) {
    constexpr double kMiB = 1048576.0;
    return "Загружаем Velmora   ·   " + one_decimal(static_cast<double>(done) / kMiB) + " из " +
           one_decimal(static_cast<double>(total) / kMiB) + " МБ";
}

float download_progress_fraction(std::uint64_t done, std::uint64_t total) {
    // Each step rounded to float on its own, as the status is a float.
    float scaled = static_cast<float>(done) * 0.66f;
    float part = scaled / static_cast<float>(total);
    return part + 0.12f;
}

void download_progress(SharedSetupStatus& status, std::uint64_t done, std::uint64_t total) {
    SetupStatus::set(status, download_progress_fraction(done, total), download_progress_text(done, total));
}

updater::ProgressFn download_progress_fn(SetupStatusRef status) {
    return [status = std::move(status)](std::uint64_t done, std::uint64_t total) {
        download_progress(*status, done, total);
    };
}

}  // namespace velmora::installer
