#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "installer/download_progress.h"

namespace velmora::installer {
namespace {

constexpr std::uint64_t kMiB = 1048576;
// 55.56 MiB, the size of a typical release.
constexpr std::uint64_t kRelease = 58258145;

std::string text_of(const char* done, const char* total) {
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
