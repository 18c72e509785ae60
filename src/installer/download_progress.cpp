#include "installer/download_progress.h"

#include <cmath>
#include <utility>

namespace velmora::installer {

namespace {

constexpr std::uint64_t kMiB = 1048576;

// The byte count as a double, divided by 2^20 and written with one decimal,
// rounded from the exact binary value with a tie to the even digit. Done in
// integers: std::to_chars for doubles would add its 170 KiB of tables to
// the program for this one text.
std::string mebibytes_text(std::uint64_t bytes) {
    // Above 2^53 the conversion rounds; the result is still a whole number,
    // at most 2^64, so both parts below are exact.
    const double value = static_cast<double>(bytes);
    const double whole_part = std::floor(value / static_cast<double>(kMiB));
    std::uint64_t whole = static_cast<std::uint64_t>(whole_part);
    const auto rest = static_cast<std::uint64_t>(value - whole_part * static_cast<double>(kMiB));

    const std::uint64_t tenths = rest * 10;  // below 10 × 2^20
    std::uint64_t digit = tenths / kMiB;
    const std::uint64_t remainder = tenths % kMiB;
    if (remainder > kMiB / 2 || (remainder == kMiB / 2 && digit % 2 == 1))
        ++digit;
    if (digit == 10) {
        ++whole;
        digit = 0;
    }
    std::string out = std::to_string(whole);
    out += '.';
    out += static_cast<char>('0' + digit);
    return out;
}

}  // namespace

std::string download_progress_text(std::uint64_t done, std::uint64_t total) {
    return "Загружаем Velmora   ·   " + mebibytes_text(done) + " из " + mebibytes_text(total) + " МБ";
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
