/*
 * Formats the outcome of a synchronisation, either as one JSON document or as tab-separated lines
 * of accepted results and errors, and builds the one-line failure summary for standard error.
 * PrintSyncReport chooses the form. The JSON path writes the report's counts, its accepted and
 * error lists, and a failure object only when a failure is passed. SyncFailedBeforeStart passes an
 * empty report with a Failed end, so a --json script still gets a document, then writes the
 * failure line through the terminal's Message and returns kExitFailure.
 */
#include "cli/SyncOutput.h"

#include <ostream>

#include "cli/Command.h"
#include "cli/Failure.h"
#include "cli/Json.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// Any type not listed here prints as "other" rather than failing, so the output stays well formed
// whatever type the report holds.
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

// Every end other than Completed or Canceled reads as "failed".
const char* EndName(SyncEnd end) {
    switch (end) {
        case SyncEnd::Completed: return "completed";
        case SyncEnd::Canceled: return "canceled";
        default: return "failed";
    }
}

// True only within the inclusive range kStageLogIn..kStageLogOut; callers use it to decide whether
// a stage number has a name to show.
bool IsStage(int stage) { return stage >= kStageLogIn && stage <= kStageLogOut; }

void PrintJson(std::ostream& out, const SyncReport& report, SyncEnd end, const SyncFailure* failure) {
    JsonObject document(out);
    document.Field("result", EndName(end)).Field("successes", report.successes).Field("errors", report.errors);
    document.Bool("removalfailed", report.removalFailed);
    // The arrays are written by hand: Key yields the stream, each element is a JsonObject on that
    // same stream, and a comma comes before every element but the first.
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
    // The "failure" key is present only when a failure is passed; without one the document has no
    // such key.
    if (failure) {
        document.Key("failure");
        JsonObject object(out);
        object.Field("stage", failure->stage);
        // A stage outside the range gets a JSON null here instead of SyncStageName's empty string.
        if (IsStage(failure->stage)) object.Field("stagename", SyncStageName(failure->stage));
        else object.Null("stagename");
        object.Text("message", failure->message).Text("next", failure->next);
    }
}

}  // namespace

// Any value outside the four stages gives the empty string, so callers check IsStage before
// showing a name.
const char* SyncStageName(int stage) {
    switch (stage) {
        case kStageLogIn: return "log in";
        case kStageSendClientData: return "send client data";
        case kStageSynchronizeTickets: return "synchronize tickets";
        case kStageLogOut: return "log out";
        default: return "";
    }
}

std::string SyncFailureLine(const SyncFailure& f) {
    std::string line = "failed";
    // A stage outside the range drops the " at stage ..." part, leaving "failed: " followed by
    // FailureText's rendering of message and next.
    if (IsStage(f.stage)) line += " at stage " + std::to_string(f.stage) + "/4 (" + SyncStageName(f.stage) + ")";
    return line + ": " + FailureText(f.message, f.next);
}

void PrintSyncReport(std::ostream& out, const SyncReport& report, SyncEnd end, bool json, bool quiet,
                     const SyncFailure* failure) {
    // In JSON form the document, then one newline, is all that is written; the errors are already
    // inside it.
    if (json) {
        PrintJson(out, report, end, failure);
        out << '\n';
        return;
    }
    // A cron job's mail stays empty when all went well.
    if (!quiet) {
        for (const tagPUSHSUCCESS& a : report.accepted) {
            out << "accepted\t" << a.ticketdisplayid.ToUtf8() << '\t' << ResultTypeName(a.type) << '\n';
        }
    }
    // The error list's own form: "subject: 'message'".
    for (const tagSYNCERROR& e : report.errorList) {
        out << "error\t" << e.ticketdisplayid.ToUtf8() << ": '" << e.message.ToUtf8() << "'\n";
    }
}

int SyncFailedBeforeStart(Context& context, bool json, const SyncFailure& failure) {
    // Only the JSON form writes to standard output; the failure line always goes to standard error
    // through Message, so a --json run gets both.
    if (json) PrintSyncReport(context.terminal.Out(), SyncReport{}, SyncEnd::Failed, true, false, &failure);
    context.terminal.Message("dorvex sync: " + SyncFailureLine(failure));
    return kExitFailure;
}

}  // namespace dvx::cli
