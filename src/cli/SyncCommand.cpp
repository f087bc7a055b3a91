#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Synchronization.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "core/Settings.h"
#include "core/SyncRecords.h"
#include "core/SyncView.h"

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
    void RestoreMainWindow() override { terminal_.EndProgress(); }
    // The command prints the report itself at the end; nothing is asked.
    void EndSynchronization(const SyncReport&) override {}
    void ReloadTicketList() override {}

private:
    int Stage() const { return sync_ ? sync_->Stage() : 0; }

    void Draw(int stage) {
        if (stage < kStageLogIn || stage > kStageLogOut) return;
        const std::string head = std::to_string(stage) + "/4 " + StageName(stage);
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

// Why a synchronisation failed, in one line a person can act on.
struct Failure {
    int stage = 0;  // 0: before any stage started
    std::string message;
    std::string next;
};

std::string ServerUrl() {
    String url;
    return Settings::ReadServerUrl(url) && !url.IsEmpty() ? url.ToUtf8() : std::string("(none)");
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The cause is the first error shown: what came after it follows from it. A failed request's box
// names the host and port before the message.
Failure DescribeFailure(int stage, const std::vector<std::string>& errors) {
    Failure failure;
    failure.stage = stage;
    std::string cause = errors.empty() ? std::string("see the messages above") : errors.front();
    const bool request = cause.rfind("Host Name:", 0) == 0;
    if (request) {
        const std::size_t at = cause.find("Error Message: ");
        if (at != std::string::npos) cause = cause.substr(at + 15);
    }
    failure.message = cause.substr(0, cause.find('\n'));
    const std::string url = ServerUrl();
    if (Contains(cause, "Authentication has failed.")) {
        failure.next = "the server refused the user name or password: check them with 'dorvex config set user NAME' "
                       "and 'dorvex config password' (server " + url + ")";
    } else if (Contains(cause, "The session has expired.")) {
        failure.next = "the server ended the session: synchronise again";
    } else if (Contains(cause, "URL/user/password")) {
        failure.next = "set them with 'dorvex config set url URL', 'dorvex config set user NAME' and "
                       "'dorvex config password'";
    } else if (Contains(cause, "SSL") || Contains(cause, "certificate")) {
        failure.next = "the server's certificate was not accepted: DORVEX_CA_BUNDLE may name the certificate "
                       "authority of " + url;
    } else if (Contains(cause, "File too large")) {
        failure.next = "a file-size limit (ulimit -f) stopped a write: raise it, then synchronise again";
    } else if (Contains(cause, "download was stopped to keep") || Contains(cause, "No space left") ||
               Contains(cause, "disk is full")) {
        failure.next = "free some space on the disk that holds the database ('dorvex config show' names it)";
    } else if (request) {
        failure.next = "check the server address in use, " + url + " ('dorvex config set url URL'), and the network";
    } else if (Contains(cause, "XML") || Contains(cause, "parse")) {
        failure.next = "the server's answer was not understood; try again later, or ask the administrator of " + url;
    } else if (Contains(cause, "atabase")) {
        failure.next = "check the database ('dorvex config show' names it)";
    } else {
        failure.next = "see the messages above";
    }
    return failure;
}

std::string FailureLine(const Failure& f) {
    std::string line = "failed";
    if (f.stage >= kStageLogIn && f.stage <= kStageLogOut) {
        line += " at stage " + std::to_string(f.stage) + "/4 (" + StageName(f.stage) + ")";
    }
    return line + ": " + f.message + " Next: " + f.next;
}

void PrintReport(std::ostream& out, const SyncReport& report, SyncEnd end, bool json, const Failure* failure) {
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
        if (failure) {
            document.Key("failure");
            JsonObject object(out);
            object.Field("stage", failure->stage);
            if (failure->stage >= kStageLogIn && failure->stage <= kStageLogOut) object.Field("stagename", StageName(failure->stage));
            else object.Null("stagename");
            object.Text("message", failure->message).Text("next", failure->next);
        }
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

// A failure before any stage ran: said in one line, and in the JSON a script reads.
int FailBeforeStart(Context& context, bool json, const std::string& message, const std::string& next) {
    const Failure failure{0, message, next};
    if (json) PrintReport(context.terminal.Out(), SyncReport{}, SyncEnd::Failed, true, &failure);
    context.terminal.Message("dorvex sync: " + FailureLine(failure));
    return kExitFailure;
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

// What to do when the synchronisation lock was not had.
std::string StartFailureNext(const std::string& message) {
    if (Contains(message, "lock") && Contains(message, "cannot be opened"))
        return "the database file must be there and writable by this user ('dorvex config show' names it)";
    return "wait for the other synchronisation to end, then try again";
}

ProgressMode ChooseProgress(const Context& context) {
    if (context.terminal.Quiet()) return ProgressMode::Off;
    if (context.terminal.CanRedraw()) return ProgressMode::InPlace;
    return context.progress ? ProgressMode::Lines : ProgressMode::Stages;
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
    options.Finish();
    if (const std::string problem = CABundleProblem(); !problem.empty()) {
        return FailBeforeStart(context, json, problem + ".", "name a readable bundle, or unset DORVEX_CA_BUNDLE");
    }
    if (!EnsureDatabase(context)) {
        return FailBeforeStart(context, json, "there is no database to synchronise.",
                               "answer Yes to the creation question (dorvex --yes sync), or choose one with "
                               "'dorvex config set db PATH'");
    }

    InterruptWatch interrupts;  // before any stage thread exists, so that they inherit the mask
    TerminalSyncView view(context.terminal, ChooseProgress(context));
    const std::size_t errorsBefore = context.host.ErrorTexts().size();
    SyncEnd end = SyncEnd::None;
    SyncReport report;
    int lastStage = kStageNone;
    {
        Synchronization sync(context.host, view);
        // A forward an interrupted upload may have delivered stays queued: no --yes sends it twice.
        sync.SetHeldForwards(HeldForwards::Keep);
        view.Attach(sync);
        if (!sync.Start()) {
            const std::vector<std::string> errors = context.host.ErrorTexts();
            const std::string message =
                errors.size() > errorsBefore ? errors.back() : "the synchronisation could not start.";
            return FailBeforeStart(context, json, message, StartFailureNext(message));
        }
        int interrupts_seen = 0;
        while (!sync.WaitUntilIdle(0ms)) {
            if (!interrupts.Interrupted()) continue;
            if (++interrupts_seen > 1) std::_Exit(kExitCanceled);
            sync.Cancel();
        }
        end = sync.LastEnd();
        // A failed or canceled run still reports what its upload had accepted.
        report = sync.LastReport();
        lastStage = sync.LastStage();
    }
    context.terminal.EndProgress();
    std::optional<Failure> failure;
    if (end != SyncEnd::Completed && end != SyncEnd::Canceled) {
        const std::vector<std::string> errors = context.host.ErrorTexts();
        failure = DescribeFailure(lastStage,
                                  std::vector<std::string>(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore),
                                                           errors.end()));
    }
    PrintReport(context.terminal.Out(), report, end, json, failure ? &*failure : nullptr);
    // A script reading a pipe has the verdicts now, not after the work below.
    context.terminal.Out().flush();
    if (end == SyncEnd::Completed) RefreshSearchIndex(context);
    switch (end) {
        case SyncEnd::Completed:
            // They stay queued until the next sync removes them, unsent: a script must not take this
            // run for clean.
            if (report.removalFailed)
                throw CommandFailure("accepted changes could not be removed from the queue yet; the next sync removes "
                                     "them before it sends anything");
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
        default: context.terminal.Message("dorvex sync: " + FailureLine(*failure)); return kExitFailure;
    }
}

}  // namespace dvx::cli
