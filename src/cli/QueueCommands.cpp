/*
 * Queues changes to downloaded tickets for the next synchronisation: replies, notes, forwards,
 * property changes, billing entries, deletion marks and attachment requests. Each command reads
 * its options and the ticket id, calls Finish, and checks its texts and files before OpenQueue, so
 * bad input fails before the database is touched. It then finds the ticket with NamedTicket and
 * asks before replacing a queued reply, note or forward. It writes through the queue function for
 * its kind, and Queued turns a failed write into the window's error box and a CommandFailure.
 * SayQueued prints the closing line.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

#include "app/AttachmentWish.h"
#include "app/ChangeProperty.h"
#include "app/ChangesBeingSent.h"
#include "app/DeletionMark.h"
#include "app/LoginData.h"
#include "app/QueueBilling.h"
#include "app/QueueDatabase.h"
#include "app/QueueTexts.h"
#include "app/QueuedRowWatch.h"
#include "app/SaveSketch.h"
#include "cli/Command.h"
#include "cli/LoginNames.h"
#include "cli/Database.h"
#include "cli/Text.h"
#include "core/CaseFold.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// A file named by an option must be readable now: queued unread, it would fail every sync after.
// Opened without waiting, so that a pipe (<(command)) is left for the reader.
void CheckReadable(const std::string& path, const std::string& option) {
    // The error_code form keeps a missing path from throwing here; open below then reports the
    // problem with errno.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw CommandFailure(option + " names a folder, '" + path + "', not a file; nothing was queued");
    // Only whether open succeeds matters: the descriptor is closed at once, and the content is
    // read later by the caller or by the synchronisation.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw CommandFailure(option + " cannot read '" + path + "': " + std::strerror(errno) + "; nothing was queued");
    }
    ::close(fd);
}

// CheckReadable runs first, so a folder or an unreadable path gets its specific message before the
// stream is tried.
std::string ReadWholeFile(const std::string& path) {
    CheckReadable(path, "--text-file");
    // Binary mode keeps the bytes exactly as they are, so the UTF-8 check sees what will be
    // queued.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandFailure("--text-file cannot read '" + path + "'; nothing was queued");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as an error; reaching the end of the file sets eof and fail, which is
    // normal here.
    if (in.bad()) throw CommandFailure("--text-file cannot read '" + path + "'; nothing was queued");
    return bytes;
}

// The text of --text or --text-file ("-" is standard input), refused when it is not UTF-8 text:
// queued as it is, a UTF-16 or binary file would reach the customer as garbage.
std::string TextOption(Context& context, const Options& options) {
    const auto text = options.Value("--text");
    const auto file = options.Value("--text-file");
    if (text && file) throw UsageError("give either --text or --text-file");
    if (!text && !file) throw UsageError("give either --text or --text-file");
    std::string bytes;
    std::string source = "--text";
    if (text) {
        bytes = *text;
    } else if (*file == "-") {
        // Reads standard input to its end, so at a terminal this waits until end of input.
        bytes.assign(std::istreambuf_iterator<char>(context.terminal.In()), std::istreambuf_iterator<char>());
        source = "standard input";
    } else {
        bytes = ReadWholeFile(*file);
        source = "'" + *file + "'";
    }
    // TextProblem returns an empty string for acceptable text; otherwise its words complete the
    // message, as in "the text of standard input <problem>; nothing was queued".
    if (const std::string problem = TextProblem(bytes); !problem.empty()) {
        throw CommandFailure("the text of " + source + " " + problem + "; nothing was queued");
    }
    return bytes;
}

// A value of another option, as TextOption checks texts.
std::optional<std::string> CheckedValue(const Options& options, const std::string& name) {
    // An absent option is returned as nullopt without any check.
    auto value = options.Value(name);
    if (value) {
        if (const std::string problem = TextProblem(*value); !problem.empty()) {
            throw CommandFailure("the value of " + name + " " + problem + "; nothing was queued");
        }
    }
    return value;
}

// An empty text would throw away a queued one (the new change replaces it) and be refused by
// the server: "--text \"$MSG\"" with MSG unset must not do that.
void RefuseEmpty(const std::string& text, const char* what) {
    // Text made only of blanks counts as empty too, so " \n" is refused.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        throw UsageError(std::string("the ") + what + " is empty; nothing was queued");
    }
}

// A write refused because a synchronisation running now sends the row it would replace or remove.
void RefuseBeingSent(const QueueDatabase& database) {
    // Returns normally when no synchronisation refused the write, leaving the caller to report its
    // own failure.
    if (database.RefusedBy() != 0) throw CommandFailure(BeingSentText(database.RefusedBy()).ToUtf8());
}

// A reply, note or forward replaces the one already queued for the ticket, with its text and
// attachments: say so, ask at a terminal, and honour --no.
template <typename Record>
void ConfirmReplacing(Context& context, QueueDatabase& database, const TicketRecord& ticket, const char* what) {
    // Only the ticket id is set, because rows of one kind are keyed by ticket.
    Record key;
    key.ticketid = ticket.ticketid;
    // When replacing is not allowed but no synchronisation caused it, execution goes on and the
    // later write reports the problem.
    if (!MayReplaceQueuedRow(database, key)) RefuseBeingSent(database);
    // A command has shown nothing: whatever is queued would be replaced unseen.
    const std::optional<Record> queued = QueuedRowWatch<Record>().Replaced(database, ticket.ticketid);
    if (!queued) return;  // none, or the write says what is wrong
    std::string earlier = queued->contents.ToUtf8();
    bool cut = false;
    // Keeps at most 40 characters of the earlier text, with "..." added when it was cut.
    earlier = ListingCell(FirstCharacters(earlier, 40, cut)) + (cut ? "..." : "");
    String text;
    text.Format(u"A %s is already queued for %s (\"%s\"). The new one replaces it%s. Replace it?",
                String::FromUtf8(what).c_str(), ticket.ticketdisplayid.c_str(), String::FromUtf8(earlier).c_str(),
                std::is_same_v<Record, tagREPLY> ? u", with the files attached to it" : u"");
    // The box decides when an answer was given on the command line or standard input is a
    // terminal; only a script with neither gets the warning, and the replacement goes ahead.
    const bool asks = !context.answer && context.terminal.InIsTerminal();
    if (asks || context.answer) {
        if (context.host.ShowMessage(u"Alert", text, MessageButtons::YesNo, MessageIcon::Exclamation) !=
            MessageAnswer::Yes) {
            throw CommandFailure(std::string("nothing was queued; the earlier ") + what + " stays");
        }
    } else {
        // A script without --yes or --no: it is done as before, and said.
        context.terminal.Message(std::string("dorvex: warning: replacing the ") + what + " already queued for " +
                                 ticket.ticketdisplayid.ToUtf8() + " (\"" + earlier + "\")");
    }
}

// The upload reads the attached file at synchronisation time, from wherever that runs.
String AbsoluteExistingFile(const std::string& path) {
    std::error_code error;
    CheckReadable(path, "--attach");
    // A folder was already refused by CheckReadable; this refuses the remaining non-files, such as
    // a pipe or a device.
    if (!std::filesystem::is_regular_file(path, error))
        throw CommandFailure("--attach names '" + path + "', which is not a file; nothing was queued");
    // std::filesystem::absolute joins a relative path to the current working directory.
    return String::FromUtf8(std::filesystem::absolute(path, error).string());
}

// A sketch is kept as the ticket window keeps one, in the form the window writes, so the window can
// show it again: another PNG is converted (converted says so), anything else refused.
String KeepSketch(const TicketRecord& ticket, const std::string& png, bool& converted) {
    String path, problem;
    // Each result maps to its own failure; CannotWrite breaks out to the general failure after the
    // switch.
    switch (KeepSketchFile(png, ticket.ticketdisplayid, std::time(nullptr), path, problem, &converted)) {
        case SketchSaving::Saved: return path;
        case SketchSaving::Unreadable: throw CommandFailure("--sketch cannot read '" + png + "'; nothing was queued");
        case SketchSaving::PngError:
            throw CommandFailure("--sketch '" + png + "' is not a PNG image (" +
                                 (problem.IsEmpty() ? std::string("it cannot be read") : problem.ToUtf8()) +
                                 "); save the drawing as PNG and give that file; nothing was queued");
        case SketchSaving::NoFolder: throw CommandFailure("the ticket's attachment folder cannot be made");
        case SketchSaving::CannotWrite: break;
    }
    throw CommandFailure("the sketch could not be kept in the attachment folder");
}

// A failed write: the box the window shows for it, and one line that sums it up.
void Queued(Context& context, const QueueDatabase& database, bool written, const char16_t* failure) {
    if (!written) {
        // Runs before the error box, so a refusal by a running synchronisation prints its own line
        // and shows no box.
        RefuseBeingSent(database);
        ShowError(context.host, failure);
        throw CommandFailure("the change was not queued");
    }
}

// Callers pass numbers parsed with the range 0 to INT32_MAX, so the cast keeps the value.
std::int32_t ToInt32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The one line a queueing command ends with, "Queued a reply to AKX-5136; it goes with the next
// sync."; --quiet leaves it out.
void SayQueued(Context& context, const std::string& what) {
    context.terminal.Note("Queued " + what + "; it goes with the next sync.");
}

std::string IdOf(const TicketRecord& ticket) { return ticket.ticketdisplayid.ToUtf8(); }

}  // namespace

// The ticket id and Finish come before TextOption, so a stray word is refused before standard
// input is read, and both files are checked before the database is opened.
int ReplyCommand(Context& context, Options& options) {
    const auto attach = options.Value("--attach");
    const auto sketch = options.Value("--sketch");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    const std::string text = TextOption(context, options);
    // A reply that carries a file or a sketch may have no text.
    if (!attach && !sketch) RefuseEmpty(text, "reply");
    // Checked early so that an unreadable sketch fails before the database is opened; the sketch
    // is copied into the attachment folder only after the replacement is confirmed, so a refusal
    // leaves no kept file.
    if (sketch) CheckReadable(*sketch, "--sketch");

    tagREPLY reply;
    reply.contents = String::FromUtf8(text);
    if (attach) reply.filename = AbsoluteExistingFile(*attach);
    QueueDatabase database;
    OpenQueue(context, database);
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    reply.ticketid = ticket.ticketid;
    ConfirmReplacing<tagREPLY>(context, database, ticket, "reply");
    bool converted = false;
    // converted tells the closing line whether the PNG was rewritten.
    if (sketch) reply.hw_filename = KeepSketch(ticket, *sketch, converted);
    Queued(context, database, QueueReply(database, reply), u"Failed to update database!");
    SayQueued(context, "a reply to " + IdOf(ticket) +
                           (converted ? " (its sketch converted to the form the window keeps)" : ""));
    return kExitOk;
}

int NoteCommand(Context& context, Options& options) {
    const bool userNote = options.Flag("--user");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    // Checked before TextOption so the message names the required option; TextOption alone would
    // ask for either form.
    if (!options.Value("--text") && !options.Value("--text-file")) throw UsageError("--text is required");
    const std::string text = TextOption(context, options);
    RefuseEmpty(text, "note");
    QueueDatabase database;
    OpenQueue(context, database);
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    ConfirmReplacing<tagNEWNOTE>(context, database, ticket, "note");
    tagNEWNOTE note;
    note.ticketid = ticket.ticketid;
    note.contents = String::FromUtf8(text);
    // 1 marks a user note, which the pending listing's JSON calls "user".
    note.type = userNote ? 1 : 0;
    Queued(context, database, QueueNote(database, note), u"Failed to update database!");
    SayQueued(context, std::string(userNote ? "a user note" : "a note") + " on " + IdOf(ticket));
    return kExitOk;
}

int ForwardCommand(Context& context, Options& options) {
    // The address gets the same text check as --text before anything else runs.
    const auto to = CheckedValue(options, "--to");
    const bool quote = options.Flag("--quote");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    if (!to || (!options.Value("--text") && !options.Value("--text-file"))) {
        throw UsageError("--to and --text are required");
    }
    // A blank address is refused just as a blank text is.
    RefuseEmpty(*to, "recipient address");
    const std::string text = TextOption(context, options);
    QueueDatabase database;
    OpenQueue(context, database);
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    ConfirmReplacing<tagFORWARD>(context, database, ticket, "forward");
    tagFORWARD forward;
    forward.ticketid = ticket.ticketid;
    forward.fwdto = String::FromUtf8(*to);
    forward.contents = String::FromUtf8(text);
    forward.quote = quote;
    Queued(context, database, QueueForward(database, forward), u"Failed to update the database!");
    SayQueued(context, "a forward of " + IdOf(ticket) + " to " + *to);
    return kExitOk;
}

int SetCommand(Context& context, Options& options) {
    const std::string displayId = options.Positional("ticket id");
    const std::string property = options.Positional("property (owner, department, status or priority)");
    const std::string value = options.Positional("new id or name");
    options.Finish();
    static const char* const kProperties[] = {"owner", "department", "status", "priority"};
    // The index into kProperties is the stored property type and also indexes kLists below:
    // "status" gives 2.
    std::int32_t type = -1;
    for (int i = 0; i < 4; ++i) {
        if (property == kProperties[i]) type = i;
    }
    if (type < 0) throw UsageError("unknown property '" + property + "' (owner, department, status or priority)");
    QueueDatabase database;
    OpenQueue(context, database);
    // Only an id of the login data: any other the server rejects at every synchronisation.
    LoadStoredLogin(context.host);
    const LoginNames names;
    static const LoginNames::List kLists[] = {LoginNames::List::Staff, LoginNames::List::Department,
                                              LoginNames::List::Status, LoginNames::List::Priority};
    // The words the listings show for no owner, as typed.
    const String typed = String::FromUtf8(value);
    // For the owner only, "0", "unassigned" or "- Unassigned -", in any letter case, give id 0
    // without a lookup; "- Unassigned -" arrives here as a value because of its blanks.
    const bool unassigned =
        type == PROPERTY_OWNER && (value == "0" || CompareIgnoringCase(typed.View(), u"unassigned") == 0 ||
                                   CompareIgnoringCase(typed.View(), u"- Unassigned -") == 0);
    // Every other value goes through Resolve against the list for its property, with the property
    // named in its messages.
    const std::int32_t id = unassigned ? 0 : names.Resolve(kLists[type], value, property);
    // The ticket is looked up after the value is resolved, so an unknown name fails before the
    // not-found alert can appear.
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    tagPROPCHANGE change;
    change.ticketid = ticket.ticketid;
    change.data = id;
    change.type = type;
    Queued(context, database, ChangeProperty(database, change), u"Failed to update database!");
    // The id is turned back into a name for the closing line, so a value typed as an id is shown
    // by name.
    const String name = type == PROPERTY_OWNER        ? names.Owner(id)
                        : type == PROPERTY_DEPARTMENT ? names.Department(id)
                        : type == PROPERTY_STATUS     ? names.Status(id)
                                                      : names.Priority(id);
    SayQueued(context, "a new " + property + " for " + IdOf(ticket) + ", " + name.ToUtf8());
    return kExitOk;
}

int BillCommand(Context& context, Options& options) {
    // Numbers are parsed as the options are read, so a bad --worked fails before the ticket id is
    // checked.
    const auto worked = options.Number("--worked", 0, INT32_MAX);
    const auto billable = options.Number("--billable", 0, INT32_MAX);
    const auto notes = CheckedValue(options, "--notes");
    const auto worker = options.Value("--worker");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    if (!worked) throw UsageError("--worked is required");
    // As in the entry dialog, an empty billable time takes the time worked; 0 is a time like any.
    const std::int64_t billed = billable ? *billable : *worked;
    // An invalid pair shows the dialog's alert and returns a failure status without throwing,
    // before any database is opened.
    if (const BillingTimes problem = CheckBillingTimes(*worked, billed); problem != BillingTimes::Valid) {
        ShowAlert(context.host, BillingTimesAlert(problem));
        return kExitFailure;
    }
    QueueDatabase database;
    OpenQueue(context, database);
    LoadStoredLogin(context.host);
    const LoginNames names;
    // A negative StaffId means no staff member is logged in; --worker replaces it either way.
    std::int32_t workerId = names.StaffId();
    if (worker) {
        workerId = names.Resolve(LoginNames::List::Staff, *worker, "worker");
    } else if (workerId < 0) {
        throw CommandFailure("no staff member is logged in yet: synchronise first or give --worker");
    }
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    tagBILLABLE entry;
    entry.ticketid = ticket.ticketid;
    entry.workerid = workerId;
    entry.timespent = ToInt32(*worked);
    entry.timebillable = ToInt32(billed);
    if (notes) entry.notes = String::FromUtf8(*notes);
    // entry.billingid is read from entry after this write, for the closing line.
    if (!QueueBillingEntry(database, entry)) {
        ShowError(context.host, u"An error occurred while trying to save billing data to the database!");
        throw CommandFailure("the billing entry was not queued");
    }
    SayQueued(context, "billing entry " + std::to_string(entry.billingid) + " on " + IdOf(ticket) + ": " +
                           std::to_string(entry.timespent) + " minutes worked, " + std::to_string(entry.timebillable) +
                           " billable, by " + names.Owner(workerId).ToUtf8());
    return kExitOk;
}

int DeleteCommand(Context& context, Options& options) {
    const bool undo = options.Flag("--undo");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    QueueDatabase database;
    OpenQueue(context, database);
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    // Read once and used by both the undo path and the marking path.
    const bool marked = MarkedForDeletion(database, ticket.ticketid);
    if (undo) {
        // Unmarking is tried only when a mark exists; undoing on an unmarked ticket succeeds with
        // a note.
        if (marked && !UnmarkForDeletion(database, ticket.ticketid)) {
            RefuseBeingSent(database);
            ShowError(context.host, u"Unable to remove deletion flag from Ticket!");
            throw CommandFailure("the deletion mark stays");
        }
        context.terminal.Note(IdOf(ticket) +
                              (marked ? " is no longer marked for deletion." : " was not marked for deletion."));
        return kExitOk;
    }
    // A ticket that is already marked is not written again; the command succeeds with a note.
    if (marked) {
        context.terminal.Note(IdOf(ticket) + " is already marked for deletion; it goes with the next sync.");
        return kExitOk;
    }
    // Confirmation comes before the write; any answer other than Yes leaves the ticket unmarked.
    if (context.host.ShowMessage(u"Alert", u"Are you sure you want to mark this Ticket for deletion?",
                                 MessageButtons::YesNo, MessageIcon::Exclamation) != MessageAnswer::Yes) {
        throw CommandFailure("not marked");
    }
    Queued(context, database, MarkForDeletion(database, ticket.ticketid), u"Unable to mark Ticket for deletion!");
    SayQueued(context, "the deletion of " + IdOf(ticket));
    return kExitOk;
}

int AttachmentsCommand(Context& context, Options& options) {
    const bool off = options.Flag("--off");
    const bool list = options.Flag("--list");
    const bool json = options.Flag("--json");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();
    if (off && list) throw UsageError("--list and --off do not go together");
    if (json && !list) throw UsageError("--json goes with --list");
    // Listing returns before the queue database is opened here.
    if (list) return ListAttachments(context, displayId, json);
    QueueDatabase database;
    OpenQueue(context, database);
    const TicketRecord ticket = NamedTicket(context, database, displayId);
    // Only a request to download is refused for a marked ticket; --off still goes through.
    if (!off && MarkedForDeletion(database, ticket.ticketid)) {
        throw CommandFailure("the ticket is marked for deletion; its attachments are not downloaded");
    }
    // !off is true to ask for the attachments and false to withdraw the request.
    if (!ChangeAttachmentWish(database, ticket.ticketid, !off)) {
        ShowError(context.host, u"Unable to toggle attachment flag on Ticket!");
        throw CommandFailure("the attachment request was not changed");
    }
    if (off) context.terminal.Note("The next sync no longer downloads the attachments of " + IdOf(ticket) + ".");
    else SayQueued(context, "a request for the attachments of " + IdOf(ticket));
    return kExitOk;
}

}  // namespace dvx::cli
