#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/DamagedAttachments.h"
#include "app/NewActivity.h"
#include "app/Synchronization.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Failure.h"
#include "cli/SyncOutput.h"
#include "core/SyncRecords.h"
#include "core/SyncView.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;
using namespace std::chrono_literals;

// How the progress is shown on standard error.
enum class ProgressMode {
    Off,      // --quiet
    Stages,   // a pipe, a file or a dumb terminal: one line when a stage starts
    Lines,    // --progress without a terminal that redraws: one line per change
    InPlace,  // a terminal: one line redrawn in place
};

// Progress on standard error: stage, status text and percentage. A status or percentage belongs
// to the stage it came in; the next stage starts without them.
class TerminalSyncView final : public SyncView {
public:
    TerminalSyncView(Terminal& terminal, ProgressMode mode) : terminal_(terminal), mode_(mode) {}
    void Attach(const Synchronization& sync) { sync_ = &sync; }

    void ShowStatus(const String& text) override {
        std::lock_guard lock(mutex_);
        const int stage = Stage();
        status_ = text.ToUtf8();
        statusStage_ = stage;
        Draw(stage);
    }
    void ShowPercent(std::int64_t percent) override {
        std::lock_guard lock(mutex_);
        const int stage = Stage();
        percent_ = percent;
        percentStage_ = stage;
        Draw(stage);
    }
    void ClearPercent() override {
        std::lock_guard lock(mutex_);
        percent_ = -1;
    }
    void ShowRequestFailure(const String& message) override {
        std::lock_guard lock(mutex_);
        if (requestFailure_.empty()) requestFailure_ = message.ToUtf8();
    }
    void RestoreMainWindow() override { terminal_.EndProgress(); }

    // The whole message of the first request that failed; empty when none did.
    std::string RequestFailure() {
        std::lock_guard lock(mutex_);
        return requestFailure_;
    }
    // The command prints the report itself at the end; nothing is asked.
    void EndSynchronization(const SyncReport&) override {}
    void ReloadTicketList() override {}

private:
    int Stage() const { return sync_ ? sync_->Stage() : 0; }

    void Draw(int stage) {
        if (stage < kStageLogIn || stage > kStageLogOut) return;
        const std::string head = std::to_string(stage) + "/4 " + SyncStageName(stage);
        switch (mode_) {
            case ProgressMode::Off: return;
            case ProgressMode::Stages:
                if (stage != stageShown_) terminal_.Progress(head);
                break;
            case ProgressMode::Lines:
            case ProgressMode::InPlace: {
                std::string line = head;
                if (statusStage_ == stage && !status_.empty()) line += ": " + status_;
                if (percentStage_ == stage && percent_ >= 0) line += " " + std::to_string(percent_) + "%";
                terminal_.Progress(line);
                break;
            }
        }
        stageShown_ = stage;
    }

    Terminal& terminal_;
    const ProgressMode mode_;
    const Synchronization* sync_ = nullptr;
    std::mutex mutex_;
    std::string status_;
    int statusStage_ = 0;
    std::int64_t percent_ = -1;
    int percentStage_ = 0;
    int stageShown_ = 0;
    std::string requestFailure_;
};

// SIGINT is blocked in this thread and in the stage threads it starts, and taken here with
// sigtimedwait: the first Ctrl-C cancels, a second one ends the process at once.
class InterruptWatch {
public:
    InterruptWatch() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~InterruptWatch() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Waits up to 100 ms for Ctrl-C; true when one came.
    bool Interrupted() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        const timespec wait{0, 100 * 1000 * 1000};
        return sigtimedwait(&set, nullptr, &wait) == SIGINT;
    }

private:
    sigset_t saved_{};
};

// The failure's cause is a failed request's whole message, or the box that ended the stage (the
// last one shown). Boxes before those are problems the run went on after: one line each.
SyncFailure DescribeFailure(Context& context, int stage, const std::string& requestFailure) {
    const std::vector<std::string> problems = context.host.TakeUnsaid();
    std::size_t own = problems.empty() ? 0 : problems.size() - 1;
    if (!requestFailure.empty()) {
        own = 0;
        while (own < problems.size() && problems[own].rfind("Host Name:", 0) != 0) ++own;
    }
    for (std::size_t i = 0; i < own; ++i) context.terminal.Message(ProblemLine("sync", problems[i]));
    SyncFailure failure;
    failure.stage = stage;
    if (!requestFailure.empty()) {
        failure.message = CauseOfBox(requestFailure);
    } else if (own < problems.size()) {
        failure.message = CauseOfBox(problems[own]);
    } else {
        failure.message = "the synchronisation ended without a message";
    }
    failure.next = NextStepFor(failure.message);
    if (failure.next.empty()) failure.next = "'dorvex --verbose sync' shows every message of the run";
    return failure;
}

// A failure before any stage ran: its cause is the first problem shown, or the given one.
int FailBeforeStart(Context& context, bool json, const std::string& cause, const std::string& next) {
    SyncFailure failure{0, cause, next};
    if (const std::vector<std::string> problems = context.host.TakeUnsaid(); !problems.empty()) {
        failure.message = CauseOfBox(problems.front());
        if (const std::string fitting = NextStepFor(failure.message); !fitting.empty()) failure.next = fitting;
    }
    return SyncFailedBeforeStart(context, json, failure);
}

// An extra certificate bundle that cannot be read would fail every HTTPS request with a vague
// message; name it instead.
std::string CABundleProblem() {
    const char* bundle = std::getenv("DORVEX_CA_BUNDLE");
    if (!bundle || !*bundle) return {};
    std::ifstream in(bundle, std::ios::binary);
    const int error = errno;
    if (in && std::filesystem::is_regular_file(bundle)) return {};
    return std::string("DORVEX_CA_BUNDLE names '") + bundle + "', which cannot be read" +
           (in ? std::string(" (not a file)") : std::string(" (") + std::strerror(error) + ")");
}

ProgressMode ChooseProgress(const Context& context) {
    if (context.terminal.Quiet()) return ProgressMode::Off;
    if (context.terminal.CanRedraw()) return ProgressMode::InPlace;
    return context.progress ? ProgressMode::Lines : ProgressMode::Stages;
}

// Forwards an interrupted upload may have delivered, kept queued: one line naming them and the way
// to send them. Empty when none were held.
std::string HeldLine(const std::vector<tagHELDCHANGE>& held) {
    if (held.empty()) return {};
    std::string tickets;
    for (const tagHELDCHANGE& change : held) {
        if (!tickets.empty()) tickets += ", ";
        tickets += change.ticketdisplayid.IsEmpty() ? std::to_string(change.ticketid) : change.ticketdisplayid.ToUtf8();
    }
    const bool one = held.size() == 1;
    return std::string("dorvex sync: the forward") + (one ? "" : "s") + " of " + tickets + (one ? " stays" : " stay") +
           " queued, as the last synchronisation may have sent " + (one ? "it" : "them") +
           " before it was interrupted; 'dorvex sync --resend' sends " + (one ? "it" : "them") +
           " again (exit status 3)";
}

// The report is out already; a search or a listing of new tickets that follows finds the side
// file up to date. A failure costs nothing but a rebuild at the next search.
void RefreshSearchIndex(Context& context) {
    String error;
    if (!RefreshSearchAfterSync(error))
        context.terminal.Note("dorvex sync: the search index was not brought up to date: " + error.ToUtf8());
}

}  // namespace

int SyncCommand(Context& context, Options& options) {
    const bool json = options.Flag("--json");
    const bool resend = options.Flag("--resend");
    options.Finish();
    if (const std::string problem = CABundleProblem(); !problem.empty()) {
        return FailBeforeStart(context, json, problem, "name a readable bundle, or unset DORVEX_CA_BUNDLE");
    }
    // Before a database is offered: a fresh home learns what to set first.
    if (const MissingSettings missing = FindMissingSettings(); !missing.cause.empty()) {
        return FailBeforeStart(context, json, missing.cause, missing.next);
    }
    if (!EnsureDatabase(context)) {
        return FailBeforeStart(context, json, "there is no database to synchronise",
                               "answer Yes to the creation question (dorvex --yes sync), or choose one with "
                               "'dorvex config set db PATH'");
    }
    // What the database's check showed and got past.
    for (const std::string& problem : context.host.TakeUnsaid()) context.terminal.Message(ProblemLine("sync", problem));

    InterruptWatch interrupts;  // before any stage thread exists, so that they inherit the mask
    TerminalSyncView view(context.terminal, ChooseProgress(context));
    SyncEnd end = SyncEnd::None;
    SyncReport report;
    int lastStage = kStageNone;
    {
        Synchronization sync(context.host, view);
        // A forward an interrupted upload may have delivered stays queued unless asked for by name:
        // no --yes sends it twice.
        sync.SetHeldForwards(resend ? HeldForwards::Resend : HeldForwards::Keep);
        view.Attach(sync);
        if (!sync.Start()) return FailBeforeStart(context, json, "the synchronisation could not start", "");
        int interrupts_seen = 0;
        while (!sync.WaitUntilIdle(0ms)) {
            if (!interrupts.Interrupted()) continue;
            if (++interrupts_seen > 1) {
                // Whatever an upload carried stays on record: the next sync confirms it from its
                // download rather than sending it again.
                context.terminal.Message(
                    "dorvex sync: ended at once; the next sync finds out what the server already has");
                std::_Exit(kExitCanceled);
            }
            sync.Cancel();
        }
        end = sync.LastEnd();
        // A failed or canceled run still reports what its upload had accepted.
        report = sync.LastReport();
        lastStage = sync.LastStage();
    }
    context.terminal.EndProgress();
    // The error list tells of a damaged file once; show tells of it as long as it is there. A
    // completed run noted its files itself; one cut short after its download may have kept some.
    if (end != SyncEnd::Completed) NoteDamagedAttachments(report);
    std::optional<SyncFailure> failure;
    if (end != SyncEnd::Completed && end != SyncEnd::Canceled) {
        failure = DescribeFailure(context, lastStage, view.RequestFailure());
    }
    PrintSyncReport(context.terminal.Out(), report, end, json, context.terminal.Quiet(), failure ? &*failure : nullptr);
    // A script reading a pipe has the verdicts now, not after the work below.
    context.terminal.FlushOut();
    if (end == SyncEnd::Completed) {
        RefreshSearchIndex(context);
        if (!MarkOwnChangesSeen(report))
            context.terminal.Note("dorvex sync: the tickets your own changes moved may show as new");
    }
    switch (end) {
        case SyncEnd::Completed:
            // They stay queued until the next sync removes them, unsent: a script must not take this
            // run for clean.
            if (report.removalFailed)
                throw CommandFailure("accepted changes could not be removed from the queue yet",
                                     "the next sync removes them from the queue before it sends anything");
            if (const std::string held = HeldLine(report.held); !held.empty()) {
                context.terminal.Message(held);
                if (report.errors == 0) return kExitRejected;
            }
            // The server's own count: a file that could not be saved is listed, but rejects nothing.
            if (report.errors > 0) {
                context.terminal.Message("dorvex sync: completed, but the server rejected " +
                                         std::to_string(report.errors) +
                                         " change(s); they stay queued and go again with the next synchronisation "
                                         "(exit status 3)");
                return kExitRejected;
            }
            return kExitOk;
        case SyncEnd::Canceled: context.terminal.Message("dorvex sync: canceled"); return kExitCanceled;
        default: context.terminal.Message("dorvex sync: " + SyncFailureLine(*failure)); return kExitFailure;
    }
}

}  // namespace dvx::cli
