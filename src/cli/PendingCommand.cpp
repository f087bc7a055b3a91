/*
 * Lists the changes queued for the next synchronisation, or drops one of them with --drop.
 * PendingCommand opens the queue and reads every row through ReadRows, which also reports whether
 * the list was read whole. It prints the rows as columns, or as a JSON array built by PrintJson
 * and WriteRecord. Drop first reads its target from the positional words, then reads the rows and
 * picks the match by ticket, kind and key. It refuses a row that is being sent, asks for
 * confirmation and removes the row, so both paths see rows in the same sorted order.
 */
#include <algorithm>
#include <charconv>
#include <ostream>
#include <vector>

#include "app/ChangesBeingSent.h"
#include "app/LoginData.h"
#include "app/PendingChanges.h"
#include "app/QueueDatabase.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/LoginNames.h"
#include "cli/Database.h"
#include "cli/Text.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// The kind's name in JSON and on the command line; the same names the sync's verdicts use.
const char* KindWord(int kind) {
    // ReadDropTarget matches kind words against these same strings, so changing a word here
    // changes what --drop accepts; table numbers not listed print as "other".
    switch (kind) {
        case TABLE_REPLIES: return "reply";
        case TABLE_NEWNOTES: return "note";
        case TABLE_FORWARD: return "forward";
        case TABLE_PROPCHANGES: return "propchange";
        case TABLE_BILLABLE: return "billing";
        case TABLE_DELETES: return "delete";
        default: return "other";
    }
}

constexpr const char* kPropertyWords[] = {"owner", "department", "status", "priority"};

// The index is the property's stored type; a type outside 0..3 prints "invalid" instead of reading
// past the array.
const char* PropertyWord(std::int32_t type) { return type >= 0 && type < 4 ? kPropertyWords[type] : "invalid"; }

// The manager's "Data" column, whole.
String DataText(const PendingChangeEntry& entry) {
    // A property change shows the property's title, not its new value; deletes and any other
    // record kind show "n/a".
    return std::visit(
        [](const auto& record) -> String {
            using Record = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<Record, tagREPLY> || std::is_same_v<Record, tagNEWNOTE>) return record.contents;
            else if constexpr (std::is_same_v<Record, tagFORWARD>) return record.fwdto;
            else if constexpr (std::is_same_v<Record, tagPROPCHANGE>) return PropertyTitle(record.type);
            else if constexpr (std::is_same_v<Record, tagBILLABLE>) return record.notes;
            else return u"n/a";
        },
        entry.change);
}

// The kind of a change: its table's number.
int KindOf(const PendingChangeEntry& entry) { return DorvexMobile::KindOf(entry.change); }

// complete is false when ListPendingChanges could not read every row; the rows that were read are
// still returned, left in the order they were read.
std::vector<PendingChangeEntry> ReadRows(QueueDatabase& database, bool& complete) {
    std::vector<PendingChangeEntry> rows;
    complete = ListPendingChanges(database, rows);
    if (complete) {
        // Display ids compare as text, as the manager sorts them ("10" before "9").
        std::stable_sort(rows.begin(), rows.end(), [](const PendingChangeEntry& a, const PendingChangeEntry& b) {
            // The sort is stable, so changes of one ticket keep their read order, and an empty
            // display id sorts before any other.
            return a.displayId.View() < b.displayId.View();
        });
    }
    return rows;
}

// Adds the fields of the record's own kind to an object that already holds the common fields; a
// delete adds nothing.
void WriteRecord(JsonObject& object, const PendingChangeEntry& entry, const LoginNames& names) {
    std::visit(
        [&](const auto& r) {
            using Record = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<Record, tagREPLY>) {
                object.Field("contents", r.contents).Field("filename", r.filename).Field("hw_filename", r.hw_filename);
            } else if constexpr (std::is_same_v<Record, tagNEWNOTE>) {
                // Type 1 is a user note, the value NoteCommand stores for --user; any other number
                // is written as a ticket note.
                object.Field("contents", r.contents).Field("notetype", r.type == 1 ? "user" : "ticket");
            } else if constexpr (std::is_same_v<Record, tagFORWARD>) {
                object.Field("fwdto", r.fwdto).Field("contents", r.contents).Bool("quote", r.quote);
            } else if constexpr (std::is_same_v<Record, tagPROPCHANGE>) {
                String value;
                // The stored id is looked up in the list for its property to give a name; an
                // unknown property type falls back to the id printed as a number.
                switch (r.type) {
                    case PROPERTY_OWNER: value = names.Owner(r.data); break;
                    case PROPERTY_DEPARTMENT: value = names.Department(r.data); break;
                    case PROPERTY_STATUS: value = names.Status(r.data); break;
                    case PROPERTY_PRIORITY: value = names.Priority(r.data); break;
                    default: value.Format(u"%d", r.data);
                }
                object.Field("property", PropertyWord(r.type)).Field("valueid", r.data).Field("value", value);
            } else if constexpr (std::is_same_v<Record, tagBILLABLE>) {
                object.Field("billingid", r.billingid)
                    .Field("workerid", r.workerid)
                    .Field("worker", names.Owner(r.workerid))
                    .Field("timespent", r.timespent)
                    .Field("timebillable", r.timebillable)
                    .Field("notes", r.notes);
            }
        },
        entry.change);
}

void PrintJson(std::ostream& out, const std::vector<PendingChangeEntry>& rows, const LoginNames& names) {
    out << '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A comma comes before every object except the first, and an empty list prints "[]".
        if (i) out << ',';
        const PendingChangeEntry& entry = rows[i];
        JsonObject object(out);
        object.Field("ticketid", entry.ticketid);
        // Rows of tickets that are no longer downloaded have no display id and get null, just as
        // sentby gets null when no synchronisation is sending the row.
        if (entry.displayId.IsEmpty()) object.Null("displayid");
        else object.Field("displayid", entry.displayId);
        // type uses the same words that --drop accepts.
        object.Field("action", entry.actionType).Field("type", KindWord(KindOf(entry))).Field("data", DataText(entry));
        if (entry.sentBy != 0) object.Field("sentby", entry.sentBy);
        else object.Null("sentby");
        WriteRecord(object, entry, names);
    }
    out << "]\n";
}

// The change named on the command line: DISPLAYID KIND [PROPERTY|ID].
struct DropTarget {
    // The display id as typed, or the ticket id for a ticket that has no display id.
    std::string ticket;
    int kind = 0;
    // Compared with the row's data: the property index for a property change, the billing id for
    // billing, and 0 for every other kind.
    std::int32_t subKey = 0;
};

// Reads the positionals in this order: ticket, kind, then a third only for propchange or billing.
// It then calls Finish, so any further word is refused before the database is opened.
DropTarget ReadDropTarget(Options& options) {
    DropTarget target;
    target.ticket = options.Positional("ticket id of the change to drop");
    const std::string kind = options.Positional("kind of change (reply, note, forward, delete, propchange or billing)");
    static const int kKinds[] = {TABLE_REPLIES, TABLE_NEWNOTES, TABLE_FORWARD, TABLE_DELETES, TABLE_PROPCHANGES,
                                 TABLE_BILLABLE};
    for (int k : kKinds) {
        // kind stays 0 when the word matches none of the kinds.
        if (kind == KindWord(k)) target.kind = k;
    }
    if (target.kind == 0) {
        throw UsageError("unknown kind of change '" + kind + "' (reply, note, forward, delete, propchange or billing)");
    }
    if (target.kind == TABLE_PROPCHANGES) {
        const std::string property = options.Positional("property (owner, department, status or priority)");
        target.subKey = -1;
        for (int i = 0; i < 4; ++i) {
            if (property == kPropertyWords[i]) target.subKey = i;
        }
        if (target.subKey < 0) {
            throw UsageError("unknown property '" + property + "' (owner, department, status or priority)");
        }
    } else if (target.kind == TABLE_BILLABLE) {
        // Billing ids start at 1, so "0" or "-3" is a usage error.
        target.subKey = static_cast<std::int32_t>(
            Options::ParseNumber(options.Positional("billing id"), "billing id", 1, INT32_MAX));
    }
    options.Finish();
    return target;
}

// Reads the whole list rather than a single row, so the same display ids and matching rules as the
// listing apply. A partial list is refused because the change might be among the rows that were
// not read.
int Drop(Context& context, Options& options) {
    const DropTarget target = ReadDropTarget(options);
    QueueDatabase database;
    OpenQueue(context, database);
    bool complete = false;
    const std::vector<PendingChangeEntry> rows = ReadRows(database, complete);
    if (!complete) throw CommandFailure("the list of queued changes could not be read");
    // A ticket that is no longer downloaded has no display id: its ticket id names it.
    const PendingChangeEntry* found = nullptr;
    for (const PendingChangeEntry& row : rows) {
        const bool ticket = row.displayId.ToUtf8() == target.ticket ||
                            (row.displayId.IsEmpty() && std::to_string(row.ticketid) == target.ticket);
        // Every row is checked, and the last match is kept.
        if (ticket && KindOf(row) == target.kind && row.data == target.subKey) found = &row;
    }
    if (!found) throw CommandFailure("no such change is queued (see dorvex pending)");
    // It cannot be un-sent: nothing may say it was dropped.
    if (found->sentBy != 0) throw CommandFailure(BeingSentText(found->sentBy).ToUtf8());
    // Names the change before asking, because the question box does not name it.
    context.terminal.Note("dorvex pending: " + found->actionType.ToUtf8() + " of " + target.ticket + ": " +
                          ListingCell(found->dataText.ToUtf8()));
    // Any answer other than Yes ends in a failure and leaves the row untouched.
    if (context.host.ShowMessage(u"Alert",
                                 u"Are you sure you wish to delete the selected items?  This process is irreversible!",
                                 MessageButtons::YesNo, MessageIcon::Exclamation) != MessageAnswer::Yes) {
        throw CommandFailure("nothing was dropped");
    }
    // Left alone when another process queued a new change under the same key since it was read.
    if (!DropPendingChange(database, *found)) {
        // A non-zero RefusedBy means a synchronisation began sending the row after it was read, so
        // the being-sent text is shown instead of the error box.
        if (database.RefusedBy() != 0) throw CommandFailure(BeingSentText(database.RefusedBy()).ToUtf8());
        ShowError(context.host, u"One or more items were unable to be deleted.  Your database may still contain some "
                                u"items you attempted to delete.");
        throw CommandFailure("the change stays queued");
    }
    ShowInformation(context.host, u"All selected items were successfully deleted.");
    return kExitOk;
}

}  // namespace

int PendingCommand(Context& context, Options& options) {
    // --drop takes the ticket and kind as positionals, so Finish is called here only on the
    // listing path; Drop calls it itself.
    const bool json = options.Flag("--json");
    if (options.Flag("--drop")) {
        if (json) throw UsageError("--drop and --json cannot be given together");
        return Drop(context, options);
    }
    options.Finish();
    QueueDatabase database;
    OpenQueue(context, database);
    bool complete = false;
    const std::vector<PendingChangeEntry> rows = ReadRows(database, complete);
    std::ostream& out = context.terminal.Out();
    if (json) {
        // The stored login is loaded before LoginNames is made, as in the commands that resolve
        // names.
        LoadStoredLogin(context.host);
        PrintJson(out, rows, LoginNames());
    } else {
        // Two blanks for a person reading the output, a tab for a script that splits columns.
        const char* const separator = context.terminal.OutIsTerminal() ? "  " : "\t";
        for (const PendingChangeEntry& row : rows) {
            // A ticket no longer downloaded has no display id: its ticket id, which --drop takes.
            const std::string ticket = row.displayId.IsEmpty() ? std::to_string(row.ticketid) : row.displayId.ToUtf8();
            out << ListingCell(ticket) << separator << row.actionType.ToUtf8() << separator
                << ListingCell(row.dataText.ToUtf8());
            // A fourth column only where it applies: scripts reading three columns still read them.
            if (row.sentBy != 0) out << separator << BeingSentMark(row.sentBy).ToUtf8();
            out << '\n';
        }
    }
    // Thrown after printing, so the rows that were read are still shown but the command fails.
    if (!complete) throw CommandFailure("the list of queued changes could not be read completely");
    return kExitOk;
}

}  // namespace dvx::cli
