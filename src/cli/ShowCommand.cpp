#include <algorithm>
#include <ctime>
#include <ostream>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/LoginNames.h"
#include "core/Settings.h"
#include "store/SQLiteStatement.h"
#include "store/TicketRecord.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

std::string Time(std::int32_t seconds) {
    if (seconds == 0) return "-";
    const std::time_t t = seconds;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string Minutes(std::int32_t m) {
    if (m != 0 && m % 60 == 0) return m == 60 ? "1 hr" : std::to_string(m / 60) + " hrs";
    return std::to_string(m) + " mins";
}

// Runs "SELECT * FROM <table> WHERE ticketid='<id>'" and hands each row over; false on failure.
template <typename Each>
bool ForEachRow(SQLite& connection, const char16_t* table, std::int32_t ticketid, Each each) {
    String query;
    query.Format(u"SELECT * FROM %s WHERE ticketid='%d'", table, ticketid);
    SQLiteStatement statement;
    if (connection.Prepare(query.c_str(), statement) != 0) return false;
    bool failed = false;
    while (statement.NextRow(failed)) each(statement);
    return !failed;
}

std::string Text(const SQLiteStatement& s, int column) {
    const char16_t* text = s.ColumnText(column);
    return text ? ToUtf8(text) : std::string();
}

void Indented(std::ostream& out, const std::string& body) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << "    " << line << '\n';
        start = end + 1;
    }
}

}  // namespace

int ShowCommand(Context& context, Options& options) {
    const auto page = options.Number("--page", 1, INT32_MAX);
    const std::string displayId = options.Positional("ticket id");
    options.Finish();

    LoadLoginData(context);
    const LoginNames names;
    SQLiteTickets connection;
    OpenDatabase(context, connection);
    const TicketRecord t = FindTicket(context, connection, displayId);
    std::ostream& out = context.terminal.Out();
    out << t.ticketdisplayid.ToUtf8() << "  " << t.subject.ToUtf8() << '\n'
        << "From:       " << t.fullname.ToUtf8() << " <" << t.email.ToUtf8() << ">\n"
        << "Department: " << names.Department(t.departmentid).ToUtf8() << '\n'
        << "Status:     " << names.Status(t.ticketstatusid).ToUtf8() << '\n'
        << "Priority:   " << names.Priority(t.priorityid).ToUtf8() << '\n'
        << "Owner:      " << names.Owner(t.ownerstaffid).ToUtf8() << '\n'
        << "Created:    " << Time(t.dateline) << "   Last activity: " << Time(t.lastactivity)
        << "   Due: " << Time(t.duetime) << '\n';

    bool failed = false;
    if (!ForEachRow(connection, u"notes", t.ticketid, [&](const SQLiteStatement& s) {
            out << "\nNote by " << Text(s, 3) << ", " << Time(s.ColumnNumber(2)) << ":\n";
            Indented(out, Text(s, 4));
        })) {
        context.host.ShowMessage(u"Error", u"One or more notes associated with the Ticket could not be retrieved!",
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        failed = true;
    }
    if (!ForEachRow(connection, u"billing", t.ticketid, [&](const SQLiteStatement& s) {
            out << "\nBilling by " << Text(s, 3) << ", " << Time(s.ColumnNumber(2)) << ": worked "
                << Minutes(s.ColumnNumber(4)) << ", billable " << Minutes(s.ColumnNumber(5)) << '\n';
            const std::string notes = Text(s, 6);
            if (!notes.empty()) Indented(out, notes);
        })) {
        context.host.ShowMessage(u"Error",
                                 u"One or more billing entries associated with the Ticket could not be retrieved!",
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        failed = true;
    }

    // Posts a page at a time, in the order the table holds them.
    const std::int64_t perPage = std::max<std::int64_t>(1, Settings::ReadPostsPerPage());
    const std::int64_t wanted = page.value_or(1);
    std::int64_t index = 0;
    if (!ForEachRow(connection, u"ticketposts", t.ticketid, [&](const SQLiteStatement& s) {
            const std::int64_t onPage = index++ / perPage + 1;
            if (onPage != wanted) return;
            out << "\nPost by " << Text(s, 4) << ", " << Time(s.ColumnNumber(2)) << ":\n";
            Indented(out, Text(s, 13));
        })) {
        context.host.ShowMessage(u"Error", u"One or more posts associated with the Ticket could not be retrieved!",
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        failed = true;
    }
    const std::int64_t pages = std::max<std::int64_t>(1, (index + perPage - 1) / perPage);
    out << "\nPage " << wanted << " of " << pages << " (" << index << " posts)\n";
    if (failed) throw CommandFailure("the ticket could not be read completely");
    if (wanted > pages) throw CommandFailure("the ticket has only " + std::to_string(pages) + " page(s) of posts");
    return kExitOk;
}

}  // namespace dvx::cli
