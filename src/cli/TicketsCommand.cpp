#include <algorithm>
#include <unordered_set>
#include <ostream>
#include <vector>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "cli/LoginNames.h"
#include "cli/Text.h"
#include "core/Settings.h"
#include "store/SQLiteStatement.h"
#include "store/TicketListQuery.h"
#include "store/TicketQueries.h"
#include "store/TicketRecord.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

struct Row {
    TicketRecord ticket;
    bool marked = false;
};

void PrintTable(std::ostream& out, const std::vector<Row>& rows, const LoginNames& names, bool aligned) {
    std::vector<std::vector<std::string>> cells;
    for (const Row& row : rows) {
        const TicketRecord& t = row.ticket;
        cells.push_back({ListingCell(t.ticketdisplayid.ToUtf8()), ListingCell(names.Status(t.ticketstatusid).ToUtf8()),
                         ListingCell(names.Priority(t.priorityid).ToUtf8()),
                         ListingCell(names.Owner(t.ownerstaffid).ToUtf8()), ListingCell(t.subject.ToUtf8())});
    }
    std::vector<std::size_t> widths(5, 0);
    if (aligned) {
        for (const auto& line : cells) {
            for (std::size_t c = 0; c < 4; ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
        }
    }
    for (const auto& line : cells) {
        for (std::size_t c = 0; c < 5; ++c) {
            out << line[c];
            if (c == 4) break;
            if (aligned) {
                out << std::string(widths[c] - DisplayWidth(line[c]) + 2, ' ');
            } else {
                out << '\t';
            }
        }
        out << '\n';
    }
}

void PrintJson(std::ostream& out, const std::vector<Row>& rows, const LoginNames& names) {
    out << '[';
    bool first = true;
    for (const Row& row : rows) {
        const TicketRecord& t = row.ticket;
        if (!first) out << ',';
        first = false;
        JsonObject(out)
            .Field("ticketid", t.ticketid)
            .Field("displayid", t.ticketdisplayid)
            .Field("departmentid", t.departmentid)
            .Field("department", names.Department(t.departmentid))
            .Field("statusid", t.ticketstatusid)
            .Field("status", names.Status(t.ticketstatusid))
            .Field("priorityid", t.priorityid)
            .Field("priority", names.Priority(t.priorityid))
            .Field("ownerid", t.ownerstaffid)
            .Field("owner", names.Owner(t.ownerstaffid))
            .Field("fullname", t.fullname)
            .Field("subject", t.subject)
            .Time("dateline", t.dateline)
            .Time("lastactivity", t.lastactivity)
            .Time("duetime", t.duetime)
            .Bool("hasattachments", t.hasattachments)
            .Bool("markedfordeletion", row.marked)
            .Bool("wantatt", t.wantatt);
    }
    out << "]\n";
}

}  // namespace

int TicketsCommand(Context& context, Options& options) {
    const bool all = options.Flag("--all");
    const auto department = options.Number("--department", -1, INT32_MAX);
    const auto status = options.Number("--status", -1, INT32_MAX);
    const auto sort = options.Number("--sort", 0, 7);
    const bool ascending = options.Flag("--asc");
    const bool descending = options.Flag("--desc");
    const bool json = options.Flag("--json");
    options.Finish();
    if (ascending && descending) throw UsageError("--asc and --desc cannot be given together");

    ListQueryInputs selection = StoredListQueryInputs();
    if (all) {
        selection.viewBits = kViewAll;
        selection.filter = {};
    }
    if (department) {
        selection.filter.department = static_cast<std::int32_t>(*department);
        selection.filter.status = -1;
    }
    // The list's query knows a status only within a department; across departments the rows are
    // picked here.
    std::int32_t onlyStatus = -1;
    if (status) {
        if (selection.filter.department == -1) onlyStatus = static_cast<std::int32_t>(*status);
        else selection.filter.status = static_cast<std::int32_t>(*status);
    }
    if (sort) selection.sortColumn = static_cast<std::uint32_t>(*sort);
    if (ascending) selection.sortDirection = kSortAscending;
    if (descending) selection.sortDirection = kSortDescending;

    SQLiteTickets connection;
    OpenDatabase(context, connection);
    LoadLoginData(context);
    const LoginNames names;
    selection.staffId = names.StaffId();
    const String query = BuildTicketListQuery(selection);
    SQLiteStatement statement;
    if (connection.Prepare(query.c_str(), statement) != 0 || !statement.IsPrepared()) {
        String text;
        text.Format(u"An error occurred while querying the database! SQL Error #%d: '%s'", connection.ErrorCode(),
                    connection.ErrorText());
        ShowError(context.host, text);
        throw CommandFailure("the tickets could not be listed");
    }
    std::vector<Row> rows;
    bool failed = false;
    while (statement.NextRow(failed)) {
        Row row;
        ReadTicketRow(statement, row.ticket);
        if (onlyStatus != -1 && row.ticket.ticketstatusid != onlyStatus) continue;
        rows.push_back(std::move(row));
    }
    statement.Finalise();
    if (failed) {
        ShowError(context.host, u"An error occurred while querying the database!");
        throw CommandFailure("the tickets could not be listed");
    }
    std::unordered_set<std::int32_t> marked;
    if (!ReadDeletionMarks(connection, marked)) {
        ShowError(context.host, u"An error occurred while querying the database!");
        throw CommandFailure("the tickets could not be listed");
    }
    for (Row& row : rows) row.marked = marked.count(row.ticket.ticketid) != 0;

    if (json) {
        PrintJson(context.terminal.Out(), rows, names);
    } else {
        PrintTable(context.terminal.Out(), rows, names, context.terminal.OutIsTerminal());
    }
    return kExitOk;
}

}  // namespace dvx::cli
