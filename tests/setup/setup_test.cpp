/*
 * Tests for the setup installer: command-line parsing, the first stage picked from a screenshot
 * name, the stage machine driven by click ids, the background job, the close guard and the
 * id-to-handler table. Most tests act on Setup only through Harness::click or handle, which run
 * one handler inside the entity's update. Background work moves forward only when a test calls
 * run_job, so each job result arrives on the test thread at a point the test picks. Engine and
 * launch answers are queued beforehand in engine_results and launch_results, where an empty queue
 * means success. The notify, quit and launch counters check the side effects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "installer/install.h"
#include "setup/command_line.h"
#include "setup/screens.h"
#include "setup/setup.h"
#include "setup_support.h"

namespace velmora::setup {
namespace {

using test::Harness;
using installer::SetupStatus;

// --- command line ---

struct CommandCase {
    std::vector<std::string> args;
    CommandKind kind;
    bool uninstall;
    // Expected screenshot request; the table fills it only for the exact four-word form "--screen
    // NAME --shot FILE" with nothing else around it.
    std::optional<ScreenshotRequest> shot;
};

// The table shows that the first argument decides. "--version" wins even when "--uninstall"
// follows, and "--uninstall" followed by a screenshot form gives uninstall with no screenshot. Any
// word that matches no form exactly, by case, hyphens or count, falls back to a plain Run.
TEST(CommandLine, FirstArgumentDecidesExactly) {
    const std::vector<CommandCase> cases = {
        {{}, CommandKind::Run, false, std::nullopt},
        {{"--version"}, CommandKind::PrintVersion, false, std::nullopt},
        {{"--version", "--uninstall"}, CommandKind::PrintVersion, false, std::nullopt},
        {{"--icon-license", "x"}, CommandKind::PrintIconLicense, false, std::nullopt},
        {{"--uninstall"}, CommandKind::Run, true, std::nullopt},
        {{"--uninstall", "--screen", "done", "--shot", "a.png"}, CommandKind::Run, true, std::nullopt},
        {{"--screen", "done", "--shot", "out.png"}, CommandKind::Run, false, ScreenshotRequest{"done", "out.png"}},
        {{"--screen", "whatever", "--shot", "w.png"}, CommandKind::Run, false, ScreenshotRequest{"whatever", "w.png"}},
        // Case, hyphens and the exact four-argument form matter.
        {{"--Version"}, CommandKind::Run, false, std::nullopt},
        {{"-version"}, CommandKind::Run, false, std::nullopt},
        {{"--UNINSTALL"}, CommandKind::Run, false, std::nullopt},
        {{"--screen", "done", "--shot", "a.png", "extra"}, CommandKind::Run, false, std::nullopt},
        {{"--screen", "done", "--shot"}, CommandKind::Run, false, std::nullopt},
        {{"--screen", "done", "--Shot", "a.png"}, CommandKind::Run, false, std::nullopt},
        {{"--uninstal"}, CommandKind::Run, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string joined;
        // Each argument gets a trailing space and the result goes into SCOPED_TRACE, so a failing
        // row names its arguments. The empty row traces an empty string.
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Command got = parse_command_line(c.args);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.options.uninstall, c.uninstall);
        EXPECT_EQ(got.options.screenshot, c.shot);
    }
}

// --version, the footer caption and the lowest release installed all come
// from the one constant, so a new version cannot reach only some of them.
TEST(CommandLine, VersionLineAndFooterCaptionFollowTheOneVersionConstant) {
    // Pins the literal so that a version change must touch this test, while the lines below build
    // their expected text from the constant itself.
    EXPECT_EQ(installer::kSetupVersion, "0.1.5");
    const std::string version(installer::kSetupVersion);
    EXPECT_EQ(version_line(), "Velmora Setup " + version + "\n");
    // The caption puts two spaces between name and version and has no newline, unlike
    // version_line.
    EXPECT_EQ(version_caption(), "Velmora  " + version);
}

// --- initial state ---

TEST(SetupState, ScreenshotNamesChooseStageAndSampleStatus) {
    struct Case {
        std::string name;
        SetupStage stage;
    };
    // Only the exact lowercase names pick a stage; "Done" with a capital and the empty name fall
    // back to Welcome, like an unknown name.
    for (const Case& c : std::vector<Case>{{"consent", SetupStage::Consent},
                                           {"progress", SetupStage::Progress},
                                           {"done", SetupStage::Done},
                                           {"welcome", SetupStage::Welcome},
                                           {"Done", SetupStage::Welcome},
                                           {"", SetupStage::Welcome}}) {
        SCOPED_TRACE(c.name);
        Harness h(StartOptions{false, ScreenshotRequest{c.name, "x.png"}});
        EXPECT_EQ(h.setup().stage, c.stage);
        EXPECT_FALSE(h.setup().consent);
        EXPECT_FALSE(h.setup().desktop_shortcut);
        EXPECT_FALSE(h.setup().uninstall);
        EXPECT_TRUE(h.setup().error.empty());
        auto status = h.status();
        // Only the progress screenshot fills in a sample status, here fraction 0.56 with a fixed
        // text; every other name leaves the status at zero and empty.
        if (c.name == "progress") {
            EXPECT_FLOAT_EQ(status.fraction, 0.56f);
            EXPECT_EQ(status.text, "Загружаем Velmora   ·   37,2 из 55,6 МБ");
        } else {
            EXPECT_EQ(status.fraction, 0.0f);
            EXPECT_EQ(status.text, "");
        }
    }
    Harness plain;
    EXPECT_EQ(plain.setup().stage, SetupStage::Welcome);
    Harness removing(StartOptions{true, std::nullopt});
    EXPECT_TRUE(removing.setup().uninstall);
    EXPECT_EQ(removing.setup().stage, SetupStage::Welcome);
}

// --- stage machine ---

TEST(SetupState, TransitionTable) {
    // One row per event: the mode, the starting stage and consent, the clicked id, then the
    // expected stage, whether a background job was queued, and the quit count.
    struct Case {
        bool uninstall;
        SetupStage from;
        bool consent;
        std::string_view event;
        SetupStage to;
        bool job_started;
        int quits;
    };
    using S = SetupStage;
    // Install without consent stays on Consent, and retry from Failed needs consent only in
    // install mode. Retry while the stage is Progress queues nothing even though no job exists
    // here, and open on Done quits once because the empty launch queue means success.
    const std::vector<Case> cases = {
        {false, S::Welcome, false, "next", S::Consent, false, 0},
        {false, S::Consent, true, "back", S::Welcome, false, 0},
        {false, S::Consent, true, "install", S::Progress, true, 0},
        {false, S::Consent, false, "install", S::Consent, false, 0},
        {true, S::Welcome, false, "remove", S::Progress, true, 0},
        {false, S::Failed, true, "retry", S::Progress, true, 0},
        {false, S::Failed, false, "retry", S::Failed, false, 0},
        {true, S::Failed, false, "retry", S::Progress, true, 0},
        {false, S::Progress, true, "retry", S::Progress, false, 0},
        {false, S::Done, false, "open", S::Done, false, 1},
        {true, S::Welcome, false, "cancel", S::Welcome, false, 1},
        {false, S::Done, false, "finish", S::Done, false, 1},
        {true, S::Done, false, "finish", S::Done, false, 1},
        {false, S::Failed, false, "cancel", S::Failed, false, 1},
        {false, S::Consent, false, "desktop", S::Consent, false, 0},
        {false, S::Consent, false, "consent", S::Consent, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "uninstall " << c.uninstall << ", stage " << int(c.from) << ", consent "
                                          << c.consent << ", " << c.event);
        Harness h(StartOptions{c.uninstall, std::nullopt});
        // Stage and consent are written through mut(), skipping the handlers, so each row starts
        // from its state with no earlier notifies or jobs.
        h.mut().stage = c.from;
        h.mut().consent = c.consent;
        h.click(c.event);
        EXPECT_EQ(h.setup().stage, c.to);
        EXPECT_EQ(h.pending.size(), c.job_started ? 1u : 0u);
        EXPECT_EQ(h.quits, c.quits);
        if (c.job_started) {
            // By the time a job is queued, start has already reset the status to 0.01 with the
            // preparing text.
            EXPECT_EQ(h.status().fraction, 0.01f);
            EXPECT_EQ(h.status().text, "Готовим файлы");
        }
    }
}

TEST(SetupState, InstallRoadThroughTheHandlers) {
    Harness h;
    h.click("next");
    EXPECT_EQ(h.setup().stage, SetupStage::Consent);
    h.click("desktop");
    h.click("consent");
    EXPECT_TRUE(h.setup().desktop_shortcut);
    EXPECT_TRUE(h.setup().consent);
    // back and next keep both choices.
    h.click("back");
    EXPECT_EQ(h.setup().stage, SetupStage::Welcome);
    h.click("next");
    EXPECT_TRUE(h.setup().desktop_shortcut);
    EXPECT_TRUE(h.setup().consent);
    // Five notifies, one for each click so far (next, desktop, consent, back, next); building the
    // harness notifies nothing.
    EXPECT_EQ(h.notifies, 5);

    h.click("install");
    EXPECT_EQ(h.setup().stage, SetupStage::Progress);
    ASSERT_EQ(h.pending.size(), 1u);
    EXPECT_EQ(h.status().fraction, 0.01f);
    EXPECT_EQ(h.status().text, "Готовим файлы");
    EXPECT_EQ(h.notifies, 6);
    h.run_job();
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_FALSE(h.calls[0].uninstall);
    EXPECT_TRUE(h.calls[0].desktop_shortcut);
    // The engine sees the status that start wrote, because the job body runs only inside run_job,
    // after start has returned.
    EXPECT_EQ(h.calls[0].status_seen.text, "Готовим файлы");
    EXPECT_EQ(h.setup().stage, SetupStage::Done);
    EXPECT_TRUE(h.setup().error.empty());
    EXPECT_EQ(h.status().fraction, 1.0f);
    EXPECT_EQ(h.status().text, "Приложение готово к запуску");
    // Delivering the job result adds the seventh notify; run_setup_job has set fraction 1.0 and
    // the ready text.
    EXPECT_EQ(h.notifies, 7);

    h.click("open");
    EXPECT_EQ(h.launches, 1);
    EXPECT_EQ(h.quits, 1);
}

TEST(SetupState, StartRefusals) {
    // Install mode without consent: nothing changes, also when called directly.
    Harness h;
    h.click("next");
    const int notified = h.notifies;
    // Calling start directly instead of through a click is refused the same way: no job, no status
    // reset, no notify.
    h.handle(&Setup::start);
    EXPECT_EQ(h.setup().stage, SetupStage::Consent);
    EXPECT_TRUE(h.pending.empty());
    EXPECT_EQ(h.status().fraction, 0.0f);
    EXPECT_EQ(h.notifies, notified);

    // A second start while a job runs starts nothing.
    h.click("consent");
    h.click("install");
    ASSERT_EQ(h.pending.size(), 1u);
    // The midway status set here survives the retry and install clicks below, which shows that
    // neither one reset the status or queued a second job.
    SetupStatus::set(*h.setup().status, 0.5f, "midway");
    h.click("retry");
    h.click("install");
    EXPECT_EQ(h.pending.size(), 1u);
    EXPECT_EQ(h.status().fraction, 0.5f);

    // Uninstall mode runs whatever consent holds.
    Harness u(StartOptions{true, std::nullopt});
    EXPECT_FALSE(u.setup().consent);
    u.click("remove");
    EXPECT_EQ(u.setup().stage, SetupStage::Progress);
    EXPECT_EQ(u.pending.size(), 1u);
}

TEST(SetupState, FailureThenRetryResetsAndUsesCurrentFlags) {
    Harness h;
    h.click("next");
    h.click("consent");
    // The queued string becomes the engine's answer, so this install fails with that message.
    h.engine_results.push_back("Сервер не ответил");
    h.click("install");
    // Written between start and run_job to stand for progress the engine reported before failing.
    SetupStatus::set(*h.setup().status, 0.4f, "Подключаемся");
    h.run_job();
    EXPECT_EQ(h.setup().stage, SetupStage::Failed);
    EXPECT_EQ(h.setup().error, "Сервер не ответил");
    // A failed install sets no final status.
    EXPECT_EQ(h.status().fraction, 0.4f);

    // The flag changed while failed (not offered by the screens, but the
    // job must copy the value held when it starts).
    h.click("desktop");
    // Retry clears the error and resets the status. The second engine call sees desktop set,
    // because the flag is read when the job starts, not when the first attempt ran.
    h.click("retry");
    EXPECT_EQ(h.setup().stage, SetupStage::Progress);
    EXPECT_TRUE(h.setup().error.empty());
    EXPECT_EQ(h.status().fraction, 0.01f);
    EXPECT_EQ(h.status().text, "Готовим файлы");
    h.run_job();
    ASSERT_EQ(h.calls.size(), 2u);
    EXPECT_FALSE(h.calls[0].desktop_shortcut);
    EXPECT_TRUE(h.calls[1].desktop_shortcut);
    EXPECT_EQ(h.setup().stage, SetupStage::Done);
}

TEST(SetupState, UninstallKeepsTheEngineLastStatus) {
    Harness h(StartOptions{true, std::nullopt});
    // This replacement is set after construction and is the one the job calls, since the Setup and
    // the harness share the same services object.
    h.services->uninstall = [&](installer::SetupStatusRef status) -> SetupJobResult {
        SetupStatus::set(*status, 0.9f, "Обновляем список приложений");
        return std::nullopt;
    };
    h.click("remove");
    h.run_job();
    EXPECT_EQ(h.setup().stage, SetupStage::Done);
    EXPECT_TRUE(h.setup().error.empty());
    // A successful uninstall keeps the engine's last status, whereas a successful install
    // overwrites it with 1.0.
    EXPECT_EQ(h.status().fraction, 0.9f);
    EXPECT_EQ(h.status().text, "Обновляем список приложений");

    Harness f(StartOptions{true, std::nullopt});
    f.engine_results.push_back("Запустите удаление через раздел «Приложения» в параметрах Windows.");
    f.click("remove");
    f.run_job();
    EXPECT_EQ(f.setup().stage, SetupStage::Failed);
    EXPECT_EQ(f.setup().error, "Запустите удаление через раздел «Приложения» в параметрах Windows.");
    // Cancel on Failed quits without starting anything.
    f.click("cancel");
    EXPECT_EQ(f.quits, 1);
}

TEST(SetupState, LaunchFailureStaysOnDoneAndCanRetry) {
    // The "done" screenshot name starts the Setup directly on Done, with no job behind it.
    Harness h(StartOptions{false, ScreenshotRequest{"done", "x.png"}});
    h.launch_results.push_back("Не найден файл (os error 2)");
    h.click("open");
    EXPECT_EQ(h.setup().stage, SetupStage::Done);
    EXPECT_EQ(h.setup().error, "Не найден файл (os error 2)");
    EXPECT_EQ(h.quits, 0);
    // A failed launch stays on Done, shows the error and does not quit, with the single notify
    // coming from that error. The next open finds the launch queue empty, succeeds and quits.
    EXPECT_EQ(h.notifies, 1);
    h.click("open");
    EXPECT_EQ(h.launches, 2);
    EXPECT_EQ(h.quits, 1);
    h.click("finish");
    EXPECT_EQ(h.quits, 2);
}

TEST(SetupState, JobResultAfterTheEntityIsGoneIsDropped) {
    Harness h;
    h.click("next");
    h.click("consent");
    h.click("install");
    // The shared status handle is copied before the entity is released, so the test can still read
    // it afterwards.
    auto status = h.setup().status;
    h.entity.reset();
    // The job still runs to its end with its own handle to the status.
    h.run_job();
    // Fraction 1.0 shows the install success path ran to the end, even though no entity is left to
    // receive the result.
    EXPECT_EQ(installer::SetupStatus::read(*status).fraction, 1.0f);
    EXPECT_EQ(h.calls.size(), 1u);
}

TEST(SetupState, ListenerOfAReleasedEntityDoesNothing) {
    Harness h;
    // The listener holds only the weak handle. An unknown id gives an empty listener, which tests
    // false.
    ui::ClickListener next = click_listener(h.entity->weak(), "next");
    ASSERT_TRUE(next);
    EXPECT_FALSE(click_listener(h.entity->weak(), "nothing"));
    ui::ClickEvent event{"next", {}, false};
    next(event, h.window);
    EXPECT_EQ(h.setup().stage, SetupStage::Consent);
    h.entity.reset();
    next(event, h.window);  // no crash, nothing recorded
    EXPECT_EQ(h.quits, 0);
}

// Closing is refused only while a job is queued and its result not yet delivered. A failed result,
// like a released entity, allows closing again.
TEST(SetupState, CloseGuardRefusesOnlyWhileAJobRuns) {
    Harness h;
    auto weak = h.entity->weak();
    EXPECT_TRUE(allow_window_close(weak));
    h.click("next");
    h.click("consent");
    EXPECT_TRUE(allow_window_close(weak));
    h.click("install");
    EXPECT_FALSE(allow_window_close(weak));
    h.engine_results.push_back("ошибка");
    h.run_job();
    EXPECT_TRUE(allow_window_close(weak));
    h.entity.reset();
    EXPECT_TRUE(allow_window_close(weak));
}

TEST(SetupState, HandlerTableCoversEveryId) {
    struct Case {
        std::string_view id;
        SetupHandler handler;
    };
    // Install, remove and retry all map to start, while cancel and finish both map to quit. Ids
    // are case-sensitive, so "Next" maps to nothing.
    for (const Case& c : std::vector<Case>{{"next", &Setup::next},
                                           {"back", &Setup::back},
                                           {"desktop", &Setup::toggle_desktop_shortcut},
                                           {"consent", &Setup::toggle_consent},
                                           {"install", &Setup::start},
                                           {"remove", &Setup::start},
                                           {"retry", &Setup::start},
                                           {"open", &Setup::launch_and_quit},
                                           {"cancel", &Setup::quit},
                                           {"finish", &Setup::quit}}) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(handler_for(c.id) == c.handler);
    }
    EXPECT_EQ(handler_for("Next"), nullptr);
}

TEST(SetupJob, InstallShowsTheFinalStatusOnlyOnSuccess) {
    SetupServices services;
    std::vector<bool> desktop;
    // Calls run_setup_job without a Setup. The job arguments are the status, the uninstall flag
    // and the desktop flag. The fake engine fails on its first call and succeeds after that.
    services.install = [&](bool d, installer::SetupStatusRef) -> SetupJobResult {
        desktop.push_back(d);
        return desktop.size() == 1 ? SetupJobResult("нет") : std::nullopt;
    };
    auto status = installer::make_setup_status();
    EXPECT_EQ(run_setup_job(services, {status, false, true}), SetupJobResult("нет"));
    // A failed install leaves the fresh status untouched at zero.
    EXPECT_EQ(installer::SetupStatus::read(*status).fraction, 0.0f);
    // The final status stays on screen for 330 ms before the job ends.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_setup_job(services, {status, false, false}), std::nullopt);
    // Measured from just before the call, so the 330 ms pause after the final status falls inside
    // the interval.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(330));
    EXPECT_EQ(installer::SetupStatus::read(*status).fraction, 1.0f);
    EXPECT_EQ(installer::SetupStatus::read(*status).text, "Приложение готово к запуску");
    // The desktop flag from each job's arguments reaches the engine unchanged, in call order.
    EXPECT_EQ(desktop, (std::vector<bool>{true, false}));
    EXPECT_EQ(status.use_count(), 1);  // the job released its handle
}

}  // namespace
}  // namespace velmora::setup
