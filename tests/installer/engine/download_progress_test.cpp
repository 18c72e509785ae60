#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "installer/download_progress.h"

namespace velmora::installer {
namespace {

constexpr std::uint64_t kMiB = 1048576;
// 55.56 MiB, the size of a typical release.
constexpr std::uint64_t kRelease = 58258145;

std::string text_of(const std::string& done, const std::string& total) {
    return std::string("Загружаем Velmora   ·   ") + done + " из " + total + " МБ";
}

TEST(DownloadProgress, TextShowsMebibytesWithOneDecimal) {
    EXPECT_EQ(download_progress_text(0, kRelease), text_of("0.0", "55.6"));
    EXPECT_EQ(download_progress_text(37 * kMiB, kRelease), text_of("37.0", "55.6"));
    EXPECT_EQ(download_progress_text(kRelease, kRelease), text_of("55.6", "55.6"));
    EXPECT_EQ(download_progress_text(300 * kMiB, 300 * kMiB), text_of("300.0", "300.0"));
}

TEST(DownloadProgress, ExactTiesGoToTheEvenDigit) {
    struct Case {
        std::uint64_t bytes;
        const char* shown;
    };
    const Case cases[] = {
        {kMiB / 4, "0.2"},          // 0.25 exactly
        {3 * kMiB / 4, "0.8"},      // 0.75 exactly
        {5 * kMiB / 4, "1.2"},      // 1.25 exactly
        {7 * kMiB / 4, "1.8"},      // 1.75 exactly
        {52429, "0.1"},             // 0.0500002: above the tie
        {52428, "0.0"},             // 0.0499992: below it
        {kMiB * 99 + 996148, "100.0"},  // 99.95 + a little: carries into a new digit
        {1, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_progress_text(c.bytes, 10 * kMiB), text_of(c.shown, "10.0")) << c.bytes;
}

// The formatting the text had before it was done in integers: the double
// bytes ÷ 2^20 written by std::to_chars with one decimal.
std::string mebibytes_by_to_chars(std::uint64_t bytes) {
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(bytes) / 1048576.0,
                                 std::chars_format::fixed, 1);
    return std::string(buffer, written.ptr);
}

TEST(DownloadProgress, TextMatchesToCharsEverywhere) {
    std::vector<std::uint64_t> counts;
    // Around every tie (odd multiples of 2^18 bytes, 0.25 and 0.75 MiB) and
    // every rounding edge of a tenth up to 1 GiB.
    for (std::uint64_t k = 0; k <= 4096; ++k) {
        for (std::uint64_t edge : {k * kMiB / 4, k * kMiB / 20, k * kMiB / 20 + kMiB / 40})
            for (std::uint64_t at : {edge - 1, edge, edge + 1}) counts.push_back(at);
    }
    // Large counts, where the conversion to double rounds, up to the largest.
    for (int shift = 20; shift < 64; ++shift) {
        const std::uint64_t power = std::uint64_t{1} << shift;
        for (std::uint64_t at : {power - 1, power, power + 1, power + power / 4, power + (power / 4) * 3 - 1})
            counts.push_back(at);
    }
    counts.push_back(std::numeric_limits<std::uint64_t>::max());
    counts.push_back(std::numeric_limits<std::uint64_t>::max() - 1024);
    // Pseudo-random counts of every size.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        counts.push_back(state >> (i % 64));
    }
    int mismatches = 0;
    std::uint64_t total = kRelease;
    for (std::uint64_t done : counts) {
        const std::string expected = text_of(mebibytes_by_to_chars(done), mebibytes_by_to_chars(total));
        if (download_progress_text(done, total) != expected) {
            ADD_FAILURE() << done << " of " << total << ": " << download_progress_text(done, total) << " instead of "
                          << expected;
            if (++mismatches == 10) break;
        }
        total = done;
    }
}

TEST(DownloadProgress, FractionRunsFrom012To078InFloats) {
    EXPECT_EQ(download_progress_fraction(0, kRelease), 0.12f);
    EXPECT_FLOAT_EQ(download_progress_fraction(kRelease, kRelease), 0.78f);
    EXPECT_FLOAT_EQ(download_progress_fraction(kRelease / 2, kRelease), 0.45f);
    // Sizes beyond 2^24 lose their low bits when turned into floats first.
    EXPECT_EQ(download_progress_fraction(16777217, 16777217), download_progress_fraction(16777216, 16777216));
    float previous = 0.0f;
    for (std::uint64_t done = 0; done <= kRelease; done += 65536) {
        float f = download_progress_fraction(done, kRelease);
        EXPECT_GE(f, previous);
        previous = f;
    }
}

TEST(DownloadProgress, SetsTheSharedStatusWithoutPause) {
    SetupStatusRef status = make_setup_status();
    updater::ProgressFn fn = download_progress_fn(status);
    std::weak_ptr<SharedSetupStatus> weak = status;
    status.reset();
    ASSERT_FALSE(weak.expired()) << "the callback holds the status";

    fn(37 * kMiB, kRelease);
    SetupStatus now = SetupStatus::read(*weak.lock());
    EXPECT_EQ(now.text, text_of("37.0", "55.6"));
    EXPECT_EQ(now.fraction, download_progress_fraction(37 * kMiB, kRelease));

    fn = nullptr;
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace velmora::installer
