#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "store/ChangeRecords.h"
#include "store/Schema.h"
#include "store/SQLiteStatement.h"
#include "store/TicketQueries.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// One queued change as the pending-change manager lists it.
struct PendingRow {
    String displayId;  // empty when the ticket is no longer downloaded
    std::int32_t ticketid = -1;
    const char* action = "";
    String data;       // shortened for the list
    String fullData;   // for --json
    std::int32_t subKey = 0;  // billing id or property code
};

String Shortened(const String& text) {
    if (text.Length() <= 25) return text;
    String cut(text.View().substr(0, 25));
    cut.Append(u"...");
    return cut;
}

const char16_t* PropertyTitle(std::int32_t type) {
    static const char16_t* const kTitles[] = {u"Owner", u"Department", u"Status", u"Priority"};
    return type >= 0 && type < 4 ? kTitles[type] : u"INVALID";
}

template <typename Record, typename Describe>
bool ReadTable(SQLite& connection, int table, std::vector<PendingRow>& rows, Describe describe) {
    String query;
    query.Format(u"SELECT * FROM %s", FindTable(table)->name);
    SQLiteStatement statement;
    if (connection.Prepare(query.c_str(), statement) != 0) return false;
    bool failed = false;
    while (statement.NextRow(failed)) {
        Record record;
        ReadPendingRow(statement, record);
        PendingRow row;
        row.ticketid = record.ticketid;
        describe(record, row);
        rows.push_back(std::move(row));
    }
    return !failed;
}

// The queued changes in the manager's order of tables; the first query that fails ends the list.
std::vector<PendingRow> ReadPendingRows(SQLite& connection, bool& complete) {
    std::vector<PendingRow> rows;
    complete = ReadTable<tagREPLY>(connection, TABLE_REPLIES, rows,
                                   [](const tagREPLY& r, PendingRow& row) {
                                       row.action = "Reply";
                                       row.fullData = r.contents;
                                       row.data = Shortened(r.contents);
                                   }) &&
               ReadTable<tagNEWNOTE>(connection, TABLE_NEWNOTES, rows,
                                     [](const tagNEWNOTE& r, PendingRow& row) {
                                         row.action = "Note";
                                         row.fullData = r.contents;
                                         row.data = Shortened(r.contents);
                                         row.subKey = r.type;
                                     }) &&
               ReadTable<tagFORWARD>(connection, TABLE_FORWARD, rows,
                                     [](const tagFORWARD& r, PendingRow& row) {
                                         row.action = "Forward";
                                         row.data = row.fullData = r.fwdto;
                                     }) &&
               ReadTable<tagPROPCHANGE>(connection, TABLE_PROPCHANGES, rows,
                                        [](const tagPROPCHANGE& r, PendingRow& row) {
                                            row.action = "Propchange";
                                            row.data = PropertyTitle(r.type);
                                            row.fullData.Format(u"%s %d", PropertyTitle(r.type), r.data);
                                            row.subKey = r.type;
                                        }) &&
               ReadTable<tagBILLABLE>(connection, TABLE_BILLABLE, rows,
                                      [](const tagBILLABLE& r, PendingRow& row) {
                                          row.action = "Billing";
                                          row.data = row.fullData = r.notes;
                                          row.subKey = r.billingid;
                                      }) &&
               ReadTable<tagDELETE>(connection, TABLE_DELETES, rows, [](const tagDELETE&, PendingRow& row) {
                   row.action = "Delete";
                   row.data = row.fullData = u"n/a";
               });
    for (PendingRow& row : rows) DisplayIdOf(connection, row.ticketid, row.displayId);
    if (complete) {
        // Display ids compare as text, as the manager sorts them ("10" before "9").
        std::stable_sort(rows.begin(), rows.end(),
                         [](const PendingRow& a, const PendingRow& b) { return a.displayId.View() < b.displayId.View(); });
    }
    return rows;
}

}  // namespace

int PendingCommand(Context& context, Options& options) {
    const bool json = options.Flag("--json");
    options.Finish();
    SQLiteTickets connection;
    OpenDatabase(context, connection);
    bool complete = false;
    const std::vector<PendingRow> rows = ReadPendingRows(connection, complete);
    std::ostream& out = context.terminal.Out();
    if (json) {
        out << '[';
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i) out << ',';
            JsonObject object(out);
            object.Field("ticketid", rows[i].ticketid)
                .Field("displayid", rows[i].displayId)
                .Field("action", rows[i].action)
                .Field("data", rows[i].fullData);
            if (std::string_view(rows[i].action) == "Billing") object.Field("billingid", rows[i].subKey);
            if (std::string_view(rows[i].action) == "Propchange") object.Field("property", rows[i].subKey);
            if (std::string_view(rows[i].action) == "Note") object.Field("type", rows[i].subKey);
        }
        out << "]\n";
    } else {
        const char* const separator = context.terminal.OutIsTerminal() ? "  " : "\t";
        for (const PendingRow& row : rows) {
            out << ListingCell(row.displayId.ToUtf8()) << separator << row.action << separator
                << ListingCell(row.data.ToUtf8()) << '\n';
        }
    }
    if (!complete) throw CommandFailure("the list of queued changes could not be read completely");
    return kExitOk;
}

}  // namespace dvx::cli
