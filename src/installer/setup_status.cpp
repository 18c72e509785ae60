#include "installer/setup_status.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora::installer {

namespace {

// The status is the UI's only view of the job: if its lock cannot be taken
// consistently there is nothing sensible left to show, so the process ends.
std::unique_lock<std::mutex> lock_or_die(SharedSetupStatus& status) {
    try {
        return std::unique_lock<std::mutex>(status.mutex);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "fatal: setup status lock: %s\n", e.what());
        std::fflush(stderr);
        std::abort();
    }
}

constexpr std::chrono::milliseconds kStepPause{330};

}  // namespace

void SetupStatus::set(SharedSetupStatus& status, float fraction, std::string text) {
    std::string old;
    {
        auto lock = lock_or_die(status);
        old = std::exchange(status.value.text, std::move(text));
        status.value.fraction = fraction;
    }
    // The old text is released after the unlock.
}

void SetupStatus::step(SharedSetupStatus& status, float fraction, std::string_view text) {
    set(status, fraction, std::string(text));
    std::this_thread::sleep_for(kStepPause);
}

SetupStatus SetupStatus::read(SharedSetupStatus& status) {
    auto lock = lock_or_die(status);
    return status.value;
}

SetupStatusRef make_setup_status() {
    return std::make_shared<SharedSetupStatus>();
}

}  // namespace velmora::installer
