#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <ostream>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "sync/ProgressSink.h"
#include "sync/Stages.h"
#include "sync/SyncReport.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;
using namespace std::chrono_literals;

const char* StageName(int stage) {
    switch (stage) {
        case kStageLogIn: return "log in";
        case kStageSendClientData: return "send client data";
        case kStageSynchronizeTickets: return "synchronize tickets";
        case kStageLogOut: return "log out";
        default: return "";
    }
}

// Progress on standard error: stage, status text and percentage on one line.
class TerminalSyncView final : public SyncView {
public:
    explicit TerminalSyncView(Terminal& terminal) : terminal_(terminal) {}
    void Attach(const DMNetworkEventSink& sink) { sink_ = &sink; }

    void ShowStatus(const String& text) override {
        std::lock_guard lock(mutex_);
        status_ = text.ToUtf8();
        Draw();
    }
    void ShowPercent(std::int64_t percent) override {
        std::lock_guard lock(mutex_);
        percent_ = percent;
        Draw();
    }
    void ClearPercent() override {
        std::lock_guard lock(mutex_);
        percent_ = -1;
    }
    void RestoreMainWindow() override { terminal_.EndProgress(); }
    // The command prints the lists itself at the end; nothing is asked.
    void EndSynchronization() override { report_ = TakeSyncReport(); }
    void ReloadTicketList() override {}

    SyncReport& Report() { return report_; }

private:
    void Draw() {
        const int stage = sink_ ? sink_->GetStage() : 0;
        std::string line = std::to_string(stage) + "/4 " + StageName(stage) + ": " + status_;
        if (percent_ >= 0) line += " " + std::to_string(percent_) + "%";
        terminal_.Progress(line);
    }

    Terminal& terminal_;
    const DMNetworkEventSink* sink_ = nullptr;
    std::mutex mutex_;
    std::string status_;
    std::int64_t percent_ = -1;
    SyncReport report_;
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

const char* ResultTypeName(std::int32_t type) {
    switch (type) {
        case kResultReply: return "reply";
        case kResultNote: return "note";
        case kResultBilling: return "billing";
        case kResultPropChange: return "propchange";
        case kResultForward: return "forward";
        case kResultDelete: return "delete";
        case kResultAttachment: return "attachment";
        default: return "other";
    }
}

const char* EndName(SyncEnd end) {
    switch (end) {
        case SyncEnd::Completed: return "completed";
        case SyncEnd::Canceled: return "canceled";
        default: return "failed";
    }
}

void PrintReport(std::ostream& out, const SyncReport& report, SyncEnd end, bool json) {
    if (json) {
        JsonObject document(out);
        document.Field("result", EndName(end)).Field("successes", report.successes).Field("errors", report.errors);
        document.Bool("removalfailed", report.removalFailed);
        document.Key("accepted") << '[';
        for (std::size_t i = 0; i < report.accepted.size(); ++i) {
            const tagPUSHSUCCESS& a = report.accepted[i];
            if (i) out << ',';
            JsonObject(out)
                .Field("ticketid", a.ticketid)
                .Field("displayid", a.ticketdisplayid)
                .Field("type", ResultTypeName(a.type))
                .Field("data", a.data);
        }
        out << ']';
        document.Key("errorlist") << '[';
        for (std::size_t i = 0; i < report.errorList.size(); ++i) {
            const tagSYNCERROR& e = report.errorList[i];
            if (i) out << ',';
            JsonObject(out)
                .Field("displayid", e.ticketdisplayid)
                .Field("message", e.message)
                .Field("type", ResultTypeName(e.type));
        }
        out << ']';
    } else {
        for (const tagPUSHSUCCESS& a : report.accepted) {
            out << "accepted\t" << a.ticketdisplayid.ToUtf8() << '\t' << ResultTypeName(a.type) << '\n';
        }
        // The error list's own form: "subject: 'message'".
        for (const tagSYNCERROR& e : report.errorList) {
            out << "error\t" << e.ticketdisplayid.ToUtf8() << ": '" << e.message.ToUtf8() << "'\n";
        }
    }
    if (json) out << '\n';
}

}  // namespace

int SyncCommand(Context& context, Options& options) {
    const bool json = options.Flag("--json");
    options.Finish();
    if (!EnsureDatabase(context)) throw CommandFailure("there is no database to synchronise");

    InterruptWatch interrupts;  // before any stage thread exists, so that they inherit the mask
    TerminalSyncView view(context.terminal);
    SyncEnd end = SyncEnd::None;
    {
        ProgressSink sink(context.host, view, DefaultStages());
        view.Attach(sink);
        if (!sink.Start()) throw CommandFailure("the synchronisation could not start");
        int interrupts_seen = 0;
        while (!sink.WaitUntilIdle(0ms)) {
            if (!interrupts.Interrupted()) continue;
            if (++interrupts_seen > 1) std::_Exit(kExitCanceled);
            sink.Cancel();
        }
        end = sink.LastEnd();
    }
    context.terminal.EndProgress();
    // A failed or canceled run still reports what its upload had accepted.
    SyncReport& report = view.Report();
    if (end != SyncEnd::Completed) report = TakeSyncReport();
    PrintReport(context.terminal.Out(), report, end, json);
    switch (end) {
        case SyncEnd::Completed:
            // The next upload would send them again: a script must not take this run for clean.
            if (report.removalFailed)
                throw CommandFailure("accepted changes could not be removed from the queue; they would be sent again");
            return kExitOk;
        case SyncEnd::Canceled: context.terminal.Message("dorvex sync: canceled"); return kExitCanceled;
        default: throw CommandFailure("the synchronisation failed");
    }
}

}  // namespace dvx::cli
