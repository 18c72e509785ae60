#include "installer/setup_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace velmora::installer {
namespace {

TEST(SetupStatus, StartsEmpty) {
    SetupStatusRef status = make_setup_status();
    SetupStatus now = SetupStatus::read(*status);
    EXPECT_EQ(now.fraction, 0.0f);
    EXPECT_EQ(now.text, "");
}

TEST(SetupStatus, LaterWriteReplacesBothValues) {
    SetupStatusRef status = make_setup_status();
    SetupStatus::set(*status, 0.06f, "Проверяем подпись списка обновлений");
    SetupStatus::set(*status, 0.01f, "Готовим файлы");  // a retry starts again
    SetupStatus now = SetupStatus::read(*status);
    EXPECT_EQ(now.fraction, 0.01f);
    EXPECT_EQ(now.text, "Готовим файлы");
}

// A reader on another thread never sees the fraction of one write with the
// text of another.
TEST(SetupStatus, ReaderSeesPairsWrittenTogether) {
    SetupStatusRef status = make_setup_status();
    constexpr int kWrites = 200000;
    std::atomic<bool> done{false};
    std::thread writer([status, &done] {
        for (int i = 1; i <= kWrites; ++i)
            SetupStatus::set(*status, static_cast<float>(i), std::string(i % 7 + 1, 'x') + std::to_string(i));
        done = true;
    });
    int reads = 0, mismatches = 0;
    while (!done.load()) {
        SetupStatus now = SetupStatus::read(*status);
        ++reads;
        if (now.fraction == 0.0f ? !now.text.empty()
                                 : now.text != std::string(static_cast<int>(now.fraction) % 7 + 1, 'x') +
                                                   std::to_string(static_cast<int>(now.fraction)))
            ++mismatches;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0) << "after " << reads << " reads";
    EXPECT_EQ(SetupStatus::read(*status).fraction, static_cast<float>(kWrites));
    // The shared block lives on while either side holds it.
    EXPECT_EQ(status.use_count(), 1);
}

// step pauses the writer, not the reader: the new values are readable at
// once, while step itself returns only after the pause.
TEST(SetupStatus, StepPausesOutsideTheLock) {
    // If step held the lock through its pause, the reader could never see the
    // new values before step returned, in any attempt. A reader thread that is
    // merely descheduled on a loaded machine can miss once, so try a few times.
    bool seen_while_pausing = false;
    for (int attempt = 0; attempt < 5 && !seen_while_pausing; ++attempt) {
        SetupStatusRef status = make_setup_status();
        std::atomic<bool> returned{false};
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration took{};
        std::thread job([&] {
            SetupStatus::step(*status, 0.12f, "Подключаемся к серверу обновлений");
            took = std::chrono::steady_clock::now() - start;
            returned = true;
        });
        SetupStatus seen;
        auto give_up = start + std::chrono::seconds(10);
        do {
            seen = SetupStatus::read(*status);
        } while (seen.text.empty() && std::chrono::steady_clock::now() < give_up);
        bool returned_before_read = returned.load();
        job.join();
        EXPECT_EQ(seen.fraction, 0.12f);
        EXPECT_EQ(seen.text, "Подключаемся к серверу обновлений");
        EXPECT_GE(took, std::chrono::milliseconds(330));
        seen_while_pausing = !returned_before_read;
    }
    EXPECT_TRUE(seen_while_pausing);
}

}  // namespace
}  // namespace velmora::installer
