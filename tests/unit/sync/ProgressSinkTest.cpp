/*
 * Drives ProgressSink, which runs the four stage procedures of a synchronisation in order and
 * reports to a SyncView front end and to a host that shows message boxes. FakeStages stands in for
 * log in, upload, download and log out: each stage reports through s.network that it completed,
 * failed or was canceled. A gate event lets a test hold a stage while it calls Cancel or Start.
 * RecordingView logs every view call as one line under a mutex, because calls arrive from the
 * stage threads while the test thread reads. The tests cover the end handed to the view, no stage
 * running after a failure, when a cancel is seen, taking the push verdicts, refusal to start, and
 * the texts and percentages per stage.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "exchange/PushResults.h"
#include "store/DatabaseLifecycle.h"
#include "sync/ProgressSink.h"

namespace DorvexMobile {
namespace {

using namespace std::chrono_literals;

// Records what the sink asks a front end to show, as one line per call.
class RecordingView final : public SyncView {
public:
    void ShowStatus(const dvx::String& text) override { Add("status " + text.ToUtf8()); }
    void ShowPercent(std::int64_t p) override { Add("percent " + std::to_string(p)); }
    void ClearPercent() override { Add("clear"); }
    void RestoreMainWindow() override { Add("restore"); }
    // Logged as "end", with the report kept so Ended can show what a completed run handed over.
    void EndSynchronization(const SyncReport& report) override {
        Add("end");
        std::lock_guard lock(mutex_);
        ended_ = report;
    }
    void ReloadTicketList() override { Add("reload"); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool Saw(const std::string& call) const {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The report EndSynchronization was handed.
    SyncReport Ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    void Add(std::string s) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(s));
    }
    // The mutex is mutable so the const readers can lock it; writes come from stage threads while
    // the test reads.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    SyncReport ended_;
};

// Stage procedures that behave as told and record the order in which they ran.
struct FakeStages {
    // Throw raises instead of reporting. CheckCancel completes unless a cancel is already seen.
    // WaitForCancel first blocks on the cancel event for up to 10 seconds.
    enum class Act { Complete, Fail, FailWithMessage, Cancel, Throw, CheckCancel, WaitForCancel };
    std::array<Act, 4> acts{Act::Complete, Act::Complete, Act::Complete, Act::Complete};
    std::mutex mutex;
    std::vector<int> ran;
    // The gate starts set, so stages pass straight through unless a test resets it. The 5-second
    // wait bounds a test that forgets to set it again.
    dvx::Event gate{true};  // a stage waits here before acting, so tests can act meanwhile
    bool leaveVerdicts = false;  // the second stage leaves verdicts, as an upload does

    StageProcedures Procedures() {
        StageProcedures p;
        for (int i = 0; i < 4; ++i) {
            // Stage numbers are 1-based while the slots are 0-based. Capturing this means this
            // FakeStages must outlive the sink that calls the procedures.
            p[static_cast<std::size_t>(i)] = [this, i](const StageStart& s) { Run(i + 1, s); };
        }
        return p;
    }

    void Run(int stage, const StageStart& s) {
        // The sink is told which stage runs before anything else, so its texts and GetStage follow
        // the stage.
        s.network->SetStage(stage);
        {
            std::lock_guard lock(mutex);
            ran.push_back(stage);
        }
        gate.WaitFor(5s);
        // Verdicts are left before the stage reports its outcome, so they exist however the
        // synchronisation ends.
        if (stage == kStageSendClientData && leaveVerdicts) LeaveVerdicts();
        switch (acts[static_cast<std::size_t>(stage - 1)]) {
            case Act::Complete: s.network->OnStageComplete(); break;
            case Act::Fail: s.network->OnStageFailed(nullptr); break;
            case Act::FailWithMessage: {
                const dvx::String message(u"Authentication has failed.");
                s.network->OnStageFailed(&message);
                break;
            }
            case Act::Cancel: s.network->OnCanceled(); break;
            // No callback is made: DownloadThrows expects the sink to turn the raised error into a
            // failure. The missing break is never reached.
            case Act::Throw: dvx::Raise("Test", 1, u"boom", 1);
            case Act::CheckCancel:
                if (!s.CanceledNow()) s.network->OnStageComplete();
                break;
            case Act::WaitForCancel:
                s.cancel.WaitFor(10s);
                if (!s.CanceledNow()) s.network->OnStageComplete();
                break;
        }
    }
    std::vector<int> Ran() {
        std::lock_guard lock(mutex);
        return ran;
    }
    // Fills the shared push results with one accepted reply and one error, so a test can see them
    // taken when the synchronisation ends.
    static void LeaveVerdicts() {
        PushResultsLock results;
        results->successes = 1;
        tagPUSHSUCCESS accepted;
        accepted.ticketdisplayid = u"ABC-1";
        accepted.type = kResultReply;
        results->successList.push_back(accepted);
        results->AddError(u"ABC-2", u"Unknown department", kResultPropChange);
    }
};

class ProgressSinkTest : public ::testing::Test {
protected:
    dvx::test::ScriptedHost host;
    RecordingView view;
    FakeStages stages;
};

TEST_F(ProgressSinkTest, StagesRunInOrderAndTheEndIsHandedToTheFrontEnd) {
    ProgressSink sink(host, view, stages.Procedures());
    ASSERT_TRUE(sink.Start());
    ASSERT_TRUE(sink.WaitUntilIdle(5s));
    EXPECT_EQ(stages.Ran(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(sink.LastEnd(), SyncEnd::Completed);
    // A completed run restores the window, hands over the end, then reloads the list. No status or
    // percent lines appear because the fake stages report no progress.
    EXPECT_EQ(view.Calls(), (std::vector<std::string>{"restore", "end", "reload"}));
    EXPECT_EQ(sink.GetStage(), kStageLogOut);  // left for the next synchronisation to overwrite
    EXPECT_TRUE(host.Boxes().empty());
}

struct EndCase {
    const char* name;
    int stage;
    FakeStages::Act act;
    SyncEnd end;
    bool box;
};

class ProgressSinkEndTest : public ProgressSinkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgressSinkEndTest, NoLaterStageRunsAfterAFailureOrCancel) {
    const EndCase& c = GetParam();
    stages.acts[static_cast<std::size_t>(c.stage - 1)] = c.act;
    ProgressSink sink(host, view, stages.Procedures());
    ASSERT_TRUE(sink.Start());
    ASSERT_TRUE(sink.WaitUntilIdle(5s));

    std::vector<int> expected;
    // The stages up to and including the one that ended the run have run, and none after it.
    for (int s = 1; s <= c.stage; ++s) expected.push_back(s);
    EXPECT_EQ(stages.Ran(), expected);
    EXPECT_EQ(sink.LastEnd(), c.end);
    // Unlike a completed run, a failed or canceled one resets the stage to kStageNone.
    EXPECT_EQ(sink.GetStage(), kStageNone);
    EXPECT_TRUE(view.Saw("restore"));
    EXPECT_FALSE(view.Saw("end"));
    EXPECT_FALSE(view.Saw("reload"));
    // Only a cancel clears the progress bar.
    EXPECT_EQ(view.Saw("clear"), c.end == SyncEnd::Canceled);
    const auto boxes = host.Boxes();
    // A failure that carries a message shows it in a box titled Error. A failure without one shows
    // no box.
    if (c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, u"Error");
        EXPECT_EQ(boxes[0].text, u"Authentication has failed.");
    } else {
        EXPECT_TRUE(boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgressSinkEndTest,
    ::testing::Values(EndCase{"LogInFails", 1, FakeStages::Act::Fail, SyncEnd::Failed, false},
                      EndCase{"LogInRefused", 1, FakeStages::Act::FailWithMessage, SyncEnd::Failed, true},
                      EndCase{"PushCanceled", 2, FakeStages::Act::Cancel, SyncEnd::Canceled, false},
                      EndCase{"DownloadThrows", 3, FakeStages::Act::Throw, SyncEnd::Failed, false},
                      EndCase{"LogOutFails", 4, FakeStages::Act::Fail, SyncEnd::Failed, false}),
    [](const auto& info) { return std::string(info.param.name); });

// However the synchronisation ends, the sink takes the verdicts on the stage's thread, so that no
// front end reaches for their lock; a completed one hands them to the view as well.
class ProgressSinkVerdictTest : public ProgressSinkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgressSinkVerdictTest, TheVerdictsAreTakenWhenTheSynchronisationEnds) {
    const EndCase& c = GetParam();
    stages.leaveVerdicts = true;
    stages.acts[static_cast<std::size_t>(c.stage - 1)] = c.act;
    ProgressSink sink(host, view, stages.Procedures());
    ASSERT_TRUE(sink.Start());
    ASSERT_TRUE(sink.WaitUntilIdle(5s));
    ASSERT_EQ(sink.LastEnd(), c.end);

    // LastReport holds the verdicts for every end, but the view receives them only when the run
    // completes.
    const SyncReport report = sink.LastReport();
    EXPECT_EQ(report.successes, 1);
    ASSERT_EQ(report.accepted.size(), 1u);
    EXPECT_EQ(report.accepted[0].ticketdisplayid, u"ABC-1");
    ASSERT_EQ(report.errorList.size(), 1u);
    EXPECT_EQ(report.errorList[0].message, u"Unknown department");
    EXPECT_EQ(view.Ended().errorList.size(), c.end == SyncEnd::Completed ? 1u : 0u);
    // Taking the verdicts empties the shared results, so the next synchronisation does not start
    // with this one's.
    PushResultsLock results;
    EXPECT_TRUE(results->successList.empty());
    EXPECT_TRUE(results->errorList.empty());
    EXPECT_EQ(results->successes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgressSinkVerdictTest,
    ::testing::Values(EndCase{"Completed", 4, FakeStages::Act::Complete, SyncEnd::Completed, false},
                      EndCase{"DownloadFails", 3, FakeStages::Act::Fail, SyncEnd::Failed, false},
                      EndCase{"DownloadThrows", 3, FakeStages::Act::Throw, SyncEnd::Failed, false},
                      EndCase{"LogOutCanceled", 4, FakeStages::Act::Cancel, SyncEnd::Canceled, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressSinkTest, CancelIsSeenAtTheStagesNextCheck) {
    stages.acts = {FakeStages::Act::CheckCancel, FakeStages::Act::CheckCancel, FakeStages::Act::CheckCancel,
                   FakeStages::Act::CheckCancel};
    // Stage 1 is held at the gate so the Cancel lands while it runs. The stage checks only after
    // the gate opens.
    stages.gate.Reset();
    ProgressSink sink(host, view, stages.Procedures());
    ASSERT_TRUE(sink.Start());
    sink.Cancel();
    // The status text changes at once, before any stage has checked.
    EXPECT_EQ(sink.StatusText(), u"Canceling...");
    stages.gate.Set();
    ASSERT_TRUE(sink.WaitUntilIdle(5s));
    // Stage 1 saw the cancel and did not complete, so stages 2 to 4 did not run.
    EXPECT_EQ(stages.Ran(), (std::vector<int>{1}));
    EXPECT_EQ(sink.LastEnd(), SyncEnd::Canceled);
}

TEST_F(ProgressSinkTest, ANewSynchronisationIsNotStoppedByThePreviousCancel) {
    stages.acts = {FakeStages::Act::CheckCancel, FakeStages::Act::CheckCancel, FakeStages::Act::CheckCancel,
                   FakeStages::Act::CheckCancel};
    ProgressSink sink(host, view, stages.Procedures());
    sink.Cancel();  // pressed while idle, or left over from the last run
    ASSERT_TRUE(sink.Start());
    ASSERT_TRUE(sink.WaitUntilIdle(5s));
    // The earlier Cancel does not carry into this run: every CheckCancel stage completes.
    EXPECT_EQ(sink.LastEnd(), SyncEnd::Completed);
}

TEST_F(ProgressSinkTest, DestroyingTheSinkMidSyncCancelsIt) {
    // Stage 2 blocks on the cancel event, so only a cancel from the sink can let it finish without
    // completing.
    stages.acts[1] = FakeStages::Act::WaitForCancel;
    {
        ProgressSink sink(host, view, stages.Procedures());
        ASSERT_TRUE(sink.Start());
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (stages.Ran().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(stages.Ran().size(), 2u);
    }
    // Stage 2 ended without completing, stages 3 and 4 did not run, and the bar was cleared as for
    // any cancel.
    EXPECT_EQ(stages.Ran(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(view.Saw("clear"));
}

// Unguarded, a second synchronisation could send the same queue again: none starts.
TEST_F(ProgressSinkTest, ASyncWhoseLockCannotBeHadDoesNotStart) {
    dvx::test::IsolatedProfile profile;
    // The configured database sits in a folder that does not exist, so taking the synchronisation
    // lock fails with ENOENT before any stage runs.
    const std::filesystem::path missing = profile.Root() / "gone" / "dm.db";
    ASSERT_TRUE(WriteConfiguredPath(dvx::String::FromUtf8(missing.string())));
    ProgressSink sink(host, view, stages.Procedures());
    EXPECT_FALSE(sink.Start());
    EXPECT_FALSE(sink.IsRunning());
    EXPECT_TRUE(stages.Ran().empty());
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].title, u"Error");
    // The box text has the same form as SyncLock::FailureText for this path and error.
    EXPECT_EQ(host.Boxes()[0].text.ToUtf8(),
              "The synchronisation lock '" + missing.string() + "' cannot be opened: No such file or directory.");
}

TEST_F(ProgressSinkTest, StartWhileRunningIsRefused) {
    stages.gate.Reset();
    ProgressSink sink(host, view, stages.Procedures());
    ASSERT_TRUE(sink.Start());
    // A second Start while stage 1 waits at the gate is refused: once the gate opens, each stage
    // runs just once.
    EXPECT_FALSE(sink.Start());
    stages.gate.Set();
    ASSERT_TRUE(sink.WaitUntilIdle(5s));
    EXPECT_EQ(stages.Ran(), (std::vector<int>{1, 2, 3, 4}));
}

// A stage whose thread cannot be had: the first is refused to the starter, a later one ends the
// synchronisation after the stages before it, each with its own text.
TEST_F(ProgressSinkTest, AStageThatCannotStartEndsWithTheInternalErrorBox) {
    for (int missing = kStageLogIn; missing <= kStageLogOut; ++missing) {
        SCOPED_TRACE(missing);
        FakeStages fake;
        dvx::test::ScriptedHost boxes;
        RecordingView shown;
        StageProcedures procedures = fake.Procedures();
        // A null procedure stands for a stage whose thread cannot be had.
        procedures[static_cast<std::size_t>(missing - 1)] = nullptr;
        ProgressSink sink(boxes, shown, procedures);
        std::vector<int> ran;
        for (int s = kStageLogIn; s < missing; ++s) ran.push_back(s);
        // A missing first stage makes Start itself fail. A later missing stage ends the running
        // synchronisation as Failed after the stages before it. The two box texts differ only in
        // their final '.' or '!'.
        if (missing == kStageLogIn) {
            EXPECT_FALSE(sink.Start());
            EXPECT_FALSE(sink.IsRunning());
        } else {
            ASSERT_TRUE(sink.Start());
            ASSERT_TRUE(sink.WaitUntilIdle(5s));
            EXPECT_EQ(sink.LastEnd(), SyncEnd::Failed);
            EXPECT_TRUE(shown.Saw("restore"));
            EXPECT_FALSE(shown.Saw("end"));
        }
        EXPECT_EQ(fake.Ran(), ran);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  missing == kStageLogIn ? u"An internal error has occurred." : u"An internal error has occurred!");
    }
}

TEST_F(ProgressSinkTest, TextsAndPercentagesFollowTheStage) {
    // No procedures are given: the test calls the progress callbacks directly and reads what the
    // view was told.
    ProgressSink sink(host, view, {});
    sink.SetStage(kStageSendClientData);
    sink.OnSending();
    sink.OnReceiving();  // leaves the upload's text
    sink.OnUploadStart(200);
    sink.OnBytesSent(100);
    // 100 of the 200 announced gives 50. 300 of 200 would be 150, but the upload bar is held at
    // 100.
    sink.OnBytesSent(300);  // more than announced: the upload bar stops at 100
    sink.SetStage(kStageSynchronizeTickets);
    sink.OnReceiving();
    // During the download, 150 is shown as it is, past 100.
    sink.OnProgress(100, 150, 150);  // a download may run past its announced length
    sink.OnResolving(u"desk.example");
    sink.OnResolving(u"desk.example");  // the same text is not drawn again
    sink.OnInflateProgress(50, 100, 50);
    // Each status text is drawn once as its stage or event begins. OnUploadStart draws 0 before
    // any bytes are sent. The repeated resolving text is drawn once.
    EXPECT_EQ(view.Calls(), (std::vector<std::string>{
                                "status Sending data...", "percent 0", "percent 50", "percent 100",
                                "status Downloading tickets...", "percent 150",
                                "status Resolving desk.example...", "status Decompressing data...",
                                "percent 50"}));
}

TEST_F(ProgressSinkTest, BytesSentWithoutAnUploadTotalShowNothing) {
    ProgressSink sink(host, view, {});
    // Without OnUploadStart there is no total to take a share of, so nothing is drawn.
    sink.OnBytesSent(100);
    EXPECT_TRUE(view.Calls().empty());
}

}  // namespace
}  // namespace DorvexMobile
