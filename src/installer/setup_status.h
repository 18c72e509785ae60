// Progress of a running installation or uninstallation: a fraction from 0 to 1
// and a status line. The background job writes it, the progress screen reads
// it on every frame; it is the only thing the two threads share.
//
// Ownership: one SharedSetupStatus per window, held through std::shared_ptr by
// the Setup entity and by each running job. Any thread may call set, step and
// read. The mutex guards both fields together, so a reader always gets a
// fraction and a text written by the same call. A mutex that cannot be locked
// ends the process with a fatal error.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora::installer {

struct SharedSetupStatus;

struct SetupStatus {
    float fraction = 0.0f;
    std::string text;

    // Stores both values under the lock, without a pause.
    static void set(SharedSetupStatus& status, float fraction, std::string text);
    // set, then sleeps 330 ms on the calling thread (outside the lock), so that
    // every visible step stays on screen for a moment.
    static void step(SharedSetupStatus& status, float fraction, std::string_view text);
    // A copy of both values taken under the lock.
    static SetupStatus read(SharedSetupStatus& status);
};

struct SharedSetupStatus {
    std::mutex mutex;
    SetupStatus value;  // guarded by mutex
};

using SetupStatusRef = std::shared_ptr<SharedSetupStatus>;

// A new status: fraction 0.0 and an empty text.
SetupStatusRef make_setup_status();

}  // namespace velmora::installer
