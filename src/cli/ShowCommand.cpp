/*
 * Prints one ticket with its notes, billing entries, downloaded attachments and one page of its
 * posts, as text or as JSON. ShowCommand opens the database, loads login data, finds the ticket by
 * its display id, and then ReadContents gathers everything before any output is written. The page
 * bounds come from the posts-per-page setting, and PrintJson or PrintText writes only the posts in
 * the range [first, last). Afterwards the ticket's new-activity mark is cleared; failing to clear
 * it gives only a note.
 */
#include <algorithm>
#include <ctime>
#include <ostream>

#include "app/NewActivity.h"
#include "app/TicketContents.h"
#include "app/TicketDatabase.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "cli/LoginNames.h"
#include "cli/TicketJson.h"
#include "core/PostRecords.h"
#include "core/Settings.h"
#include "core/TicketRecord.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// Zero means no time and prints "-"; other values are shown in local time, for example "2021-03-04
// 09:30".
std::string Time(std::int32_t seconds) {
    if (seconds == 0) return "-";
    const std::time_t t = seconds;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Whole hours are written in hours: 60 gives "1 hr", 120 gives "2 hrs", while 90 gives "90 mins"
// and 0 gives "0 mins".
std::string Minutes(std::int32_t m) {
    if (m != 0 && m % 60 == 0) return m == 60 ? "1 hr" : std::to_string(m / 60) + " hrs";
    return std::to_string(m) + " mins";
}

// Each line gets four leading spaces and loses a trailing carriage return. Because the loop runs
// while start <= size, an empty body still prints one indented empty line, and a body ending in a
// newline prints a final empty line.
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

struct TicketContents {
    std::vector<tagNOTE> notes;
    std::vector<tagTIMETRACK> billing;
    std::vector<tagTICKETPOST> posts;
    std::vector<DownloadedAttachment> attachments;
};

// Reads everything first, so that a failure or a page past the end prints nothing.
TicketContents ReadContents(Context& context, TicketDatabase& database, const TicketRecord& t) {
    TicketContents contents;
    bool failed = false;
    // Each part is still tried after an earlier one fails, so every failed part shows its own
    // error before the single CommandFailure.
    if (!ReadTicketNotes(database, t.ticketid, contents.notes)) {
        ShowError(context.host, u"One or more notes associated with the Ticket could not be retrieved!");
        failed = true;
    }
    if (!ReadTicketBilling(database, t.ticketid, contents.billing)) {
        ShowError(context.host, u"One or more billing entries associated with the Ticket could not be retrieved!");
        failed = true;
    }
    int count = 0;
    if (!CountTicketPosts(database, t.ticketid, count) ||
        !ReadTicketPostPage(database, t.ticketid, 1, std::max(count, 1), contents.posts)) {
        ShowError(context.host, u"One or more posts associated with the Ticket could not be retrieved!");
        failed = true;
    }
    if (failed) throw CommandFailure("the ticket could not be read completely");
    // Attachments are looked up only once the database reads have all succeeded.
    contents.attachments = DownloadedAttachments(t);
    return contents;
}

// The "posts" array holds only the range [first, last), while "postcount" gives the total number
// of posts read; a page of 0 means every post is included.
void PrintJson(std::ostream& out, const TicketRecord& t, const TicketContents& c, const LoginNames& names,
               std::int64_t first, std::int64_t last, std::int64_t page, std::int64_t pages) {
    JsonObject document(out);
    {
        document.Key("ticket");
        JsonObject ticket(out);
        WriteTicketFields(ticket, t, names, TicketFields::Whole);
    }
    // Key returns the stream, so each array is written by hand, with a comma before every element
    // but the first.
    document.Key("notes") << '[';
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
        if (i) out << ',';
        const tagNOTE& n = c.notes[i];
        JsonObject(out)
            .Field("ticketnoteid", n.ticketnoteid)
            .Field("fullname", n.fullname)
            .Time("dateline", n.dateline)
            .Field("notetype", n.typeName)
            .Field("contents", n.contents);
    }
    out << ']';
    document.Key("billing") << '[';
    for (std::size_t i = 0; i < c.billing.size(); ++i) {
        if (i) out << ',';
        const tagTIMETRACK& b = c.billing[i];
        JsonObject(out)
            .Field("timetrackid", b.timetrackid)
            .Field("creatorname", b.creatorname)
            .Time("dateline", b.dateline)
            .Field("timespent", b.timespent)
            .Field("timebillable", b.timebillable)
            .Field("notes", b.notes);
    }
    out << ']';
    document.Key("attachments");
    WriteAttachments(out, c.attachments);
    document.Field("page", page).Field("pages", pages).Field("postcount", static_cast<std::int64_t>(c.posts.size()));
    document.Key("posts") << '[';
    for (std::int64_t i = first; i < last; ++i) {
        if (i != first) out << ',';
        const tagTICKETPOST& p = c.posts[static_cast<std::size_t>(i)];
        JsonObject(out)
            .Field("ticketpostid", p.ticketpostid)
            .Field("fullname", p.fullname)
            .Field("email", p.email)
            .Time("dateline", p.dateline)
            .Field("staffid", p.staffid)
            .Bool("hasattachments", p.hasattachments)
            .Field("contents", p.contents);
    }
    out << ']';
}

// Writes the header fields with ids turned into names, then notes, billing, attachments and the
// chosen posts, and ends with a page footer.
void PrintText(std::ostream& out, const TicketRecord& t, const TicketContents& c, const LoginNames& names,
               std::int64_t first, std::int64_t last, std::int64_t page, std::int64_t pages) {
    out << t.ticketdisplayid.ToUtf8() << "  " << t.subject.ToUtf8() << '\n'
        << "From:       " << t.fullname.ToUtf8() << " <" << t.email.ToUtf8() << ">\n"
        << "Department: " << names.Department(t.departmentid).ToUtf8() << '\n'
        << "Status:     " << names.Status(t.ticketstatusid).ToUtf8() << '\n'
        << "Priority:   " << names.Priority(t.priorityid).ToUtf8() << '\n'
        << "Owner:      " << names.Owner(t.ownerstaffid).ToUtf8() << '\n'
        << "Created:    " << Time(t.dateline) << "   Last activity: " << Time(t.lastactivity)
        << "   Due: " << Time(t.duetime) << '\n';
    for (const tagNOTE& n : c.notes) {
        out << "\nNote by " << n.fullname.ToUtf8() << ", " << Time(n.dateline) << ":\n";
        Indented(out, n.contents.ToUtf8());
    }
    for (const tagTIMETRACK& b : c.billing) {
        out << "\nBilling by " << b.creatorname.ToUtf8() << ", " << Time(b.dateline) << ": worked "
            << Minutes(b.timespent) << ", billable " << Minutes(b.timebillable) << '\n';
        // Billing entries without notes print only their summary line.
        if (!b.notes.IsEmpty()) Indented(out, b.notes.ToUtf8());
    }
    if (!c.attachments.empty()) {
        out << "\nAttachments:\n";
        for (const DownloadedAttachment& a : c.attachments) {
            out << "    " << a.path << " (" << a.size << " bytes" << (a.damaged ? "; damaged: it failed its checksum" : "")
                << ")\n";
        }
    }
    for (std::int64_t i = first; i < last; ++i) {
        const tagTICKETPOST& p = c.posts[static_cast<std::size_t>(i)];
        out << "\nPost by " << p.fullname.ToUtf8() << ", " << Time(p.dateline) << ":\n";
        Indented(out, p.contents.ToUtf8());
    }
    out << "\nPage " << page << " of " << pages << " (" << c.posts.size() << " posts)\n";
}

}  // namespace

int ShowCommand(Context& context, Options& options) {
    // --page must lie between 1 and INT32_MAX; when it is absent, text output shows page 1.
    const auto page = options.Number("--page", 1, INT32_MAX);
    const bool json = options.Flag("--json");
    const std::string displayId = options.Positional("ticket id");
    options.Finish();

    TicketDatabase database;
    OpenDatabase(context, database);
    LoadLoginData(context);
    const LoginNames names;
    const TicketRecord t = FindTicket(context, database, displayId);
    const TicketContents contents = ReadContents(context, database, t);

    // Posts a page at a time, in the order the table holds them; JSON without --page takes all.
    const std::int64_t count = static_cast<std::int64_t>(contents.posts.size());
    // A posts-per-page setting of zero or below is raised to 1, so the division below cannot be by
    // zero.
    const std::int64_t perPage = std::max<std::int64_t>(1, Settings::ReadPostsPerPage());
    // The page count is rounded up: 45 posts at 20 per page give 3 pages, and no posts still give
    // 1 page.
    const std::int64_t pages = std::max<std::int64_t>(1, (count + perPage - 1) / perPage);
    const std::int64_t wanted = page.value_or(1);
    // A page past the end fails before anything is printed.
    if (wanted > pages) throw CommandFailure("the ticket has only " + std::to_string(pages) + " page(s) of posts");
    // For page 3 of 45 posts at 20 per page, first is 40 and last is min(45, 60) = 45.
    std::int64_t first = (wanted - 1) * perPage, last = std::min(count, wanted * perPage);
    // JSON without --page takes every post, and it is given page 0 below.
    if (json && !page) {
        first = 0;
        last = count;
    }
    std::ostream& out = context.terminal.Out();
    if (json) {
        PrintJson(out, t, contents, names, first, last, json && !page ? 0 : wanted, pages);
        out << '\n';
    } else {
        PrintText(out, t, contents, names, first, last, wanted, pages);
    }
    // Shown is seen: the mark goes only once the ticket was printed whole.
    if (!MarkTicketSeen(t.ticketid, t.lastactivity))
        context.terminal.Note("dorvex: the ticket's new-activity mark could not be cleared");
    return kExitOk;
}

}  // namespace dvx::cli
