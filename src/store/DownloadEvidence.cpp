/*
 * Judges, from the rows a download wrote, whether a change an upload carried reached the server.
 * FindLookAlikes hands the change's variant to LookAlikes. Each of its operators runs one query on
 * the ticket through EachRow and keeps every row that matches the change's text, and its worker,
 * times or note kind where it has them. DownloadShows settles forwards, property changes and
 * deletions itself and otherwise filters those look-alikes by the ids already taken and by the
 * clock allowance. Texts are compared only after Lines has turned every line end into a line feed.
 */
#include "store/DownloadEvidence.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>

#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

// A text as the server hands it back: XML reads every line end as a line feed.
std::u16string Lines(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone CR and a CR LF pair each become one LF and a lone LF stays, so "a\r\nb", "a\rb"
        // and "a\nb" all give "a\nb".
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A null downloaded text counts as empty, so it matches only a sent text that is empty.
bool SameText(const char16_t* downloaded, const dvx::String& sent) {
    return Lines(downloaded ? downloaded : u"") == Lines(sent.View());
}

// A NULL column reads as an empty view, so it compares equal to an empty string.
std::u16string_view TextOf(const dvx::SQLiteStatement& row, int column) {
    const char16_t* text = row.ColumnText(column);
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Runs sql (one ticket id parameter) and hands every row to take; false when it failed.
bool EachRow(dvx::SQLite& db, const char16_t* sql, std::int32_t ticketid,
             const std::function<void(const dvx::SQLiteStatement&)>& take) {
    dvx::SQLiteStatement statement;
    // A statement that did not prepare fails the call before any row is taken.
    if (db.Prepare(sql, statement) != SQLITE_OK || !statement.IsPrepared()) return false;
    if (statement.BindInt(1, ticketid) != SQLITE_OK) return false;
    bool failed = false;
    while (statement.NextRow(failed)) take(statement);
    return !failed;
}

// Visitor for std::visit over PendingChange: each operator returns EachRow's result, and the kinds
// that leave no row of their own return true with nothing found.
struct LookAlikes {
    dvx::SQLite& db;
    const StaffNames& staff;
    std::vector<LookAlike>& found;

    bool operator()(const tagREPLY& r) const {
        return EachRow(db, u"SELECT ticketpostid,dateline,contents FROM ticketposts WHERE ticketid=?", r.ticketid,
                       [&](const dvx::SQLiteStatement& row) {
                           if (SameText(row.ColumnText(2), r.contents)) Add(row);
                       });
    }
    bool operator()(const tagNEWNOTE& r) const {
        // The kind travels as "user" or "ticket"; a download that names it otherwise is not judged by it.
        const std::u16string_view kind = r.type == 1 ? u"user" : u"ticket";
        return EachRow(db, u"SELECT ticketnoteid,dateline,contents,type FROM notes WHERE ticketid=?", r.ticketid,
                       [&](const dvx::SQLiteStatement& row) {
                           const std::u16string_view type = TextOf(row, 3);
                           // A stored type other than the two names drops the kind from the match,
                           // so only the text decides.
                           const bool named = type == u"user" || type == u"ticket";
                           if (SameText(row.ColumnText(2), r.contents) && (!named || type == kind)) Add(row);
                       });
    }
    bool operator()(const tagBILLABLE& r) const {
        const auto worker = staff.find(r.workerid);
        if (worker == staff.end()) return true;  // a worker the login does not name cannot be recognised
        return EachRow(db,
                       u"SELECT timetrackid,dateline,creatorname,timespent,timebillable,notes FROM billing "
                       u"WHERE ticketid=?",
                       r.ticketid, [&](const dvx::SQLiteStatement& row) {
                           // The download names the worker by full name, so the staff map's name
                           // must equal creatorname exactly; both times compare as 64-bit integers
                           // and the notes compare with line ends folded.
                           if (TextOf(row, 2) == worker->second.View() && row.ColumnInt64(3) == r.timespent &&
                               row.ColumnInt64(4) == r.timebillable && SameText(row.ColumnText(5), r.notes))
                               Add(row);
                       });
    }
    bool operator()(const tagPROPCHANGE&) const { return true; }
    bool operator()(const tagFORWARD&) const { return true; }
    bool operator()(const tagDELETE&) const { return true; }

    // Every query lists the row's id as column 0 and its dateline as column 1, which is what each
    // look-alike records.
    void Add(const dvx::SQLiteStatement& row) const { found.push_back({row.ColumnInt64(0), row.ColumnInt64(1)}); }
};

// The ticket's column of a property, by its code.
const char16_t* PropertyQuery(std::int32_t type) {
    // Codes 0 to 3 select the owner, department, status and priority columns; any other code gives
    // null, which DownloadShows answers with NotShown and true.
    switch (type) {
        case 0: return u"SELECT ownerstaffid FROM tickets WHERE ticketid=?";
        case 1: return u"SELECT departmentid FROM tickets WHERE ticketid=?";
        case 2: return u"SELECT ticketstatusid FROM tickets WHERE ticketid=?";
        case 3: return u"SELECT priorityid FROM tickets WHERE ticketid=?";
        default: return nullptr;
    }
}

}  // namespace

bool FindLookAlikes(dvx::SQLite& db, const PendingChange& change, const StaffNames& staff,
                    std::vector<LookAlike>& found) {
    // found is cleared first, so it never carries rows from an earlier call.
    found.clear();
    if (!db.IsOpen()) return false;
    try {
        return std::visit(LookAlikes{db, staff, found}, change);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DownloadShows(dvx::SQLite& db, const PendingChange& change, std::int64_t sentAt,
                   std::span<const std::int64_t> taken, const StaffNames& staff, Evidence& evidence,
                   std::int64_t* shownBy) {
    evidence = Evidence::NotShown;
    if (!db.IsOpen()) return false;
    // A forward is decided before any query is run.
    if (std::holds_alternative<tagFORWARD>(change)) {
        evidence = Evidence::Unknowable;
        return true;
    }
    if (const auto* property = std::get_if<tagPROPCHANGE>(&change)) {
        const char16_t* sql = PropertyQuery(property->type);
        if (!sql) return true;
        return EachRow(db, sql, property->ticketid, [&](const dvx::SQLiteStatement& row) {
            // A NULL column is skipped, so a ticket without the property never shows a change to
            // it.
            if (row.ColumnText(0) && row.ColumnInt64(0) == property->data) evidence = Evidence::Shown;
        });
    }
    if (const auto* deletion = std::get_if<tagDELETE>(&change)) {
        bool present = false;
        // Any row at all means the ticket is still there; a failed query returns false rather than
        // a verdict.
        if (!EachRow(db, u"SELECT 1 FROM tickets WHERE ticketid=?", deletion->ticketid,
                     [&](const dvx::SQLiteStatement&) { present = true; }))
            return false;
        if (!present) evidence = Evidence::Shown;
        return true;
    }
    std::vector<LookAlike> found;
    if (!FindLookAlikes(db, change, staff, found)) return false;
    for (const LookAlike& row : found) {
        // Example: with sentAt 1000, a free row dated 400 (1000 minus the 600-second allowance)
        // shows the change and one dated 399 does not; an id in taken never does. The first row
        // that qualifies wins.
        const bool free = std::find(taken.begin(), taken.end(), row.id) == taken.end();
        if (free && row.dateline >= sentAt - kClockAllowanceSeconds) {
            evidence = Evidence::Shown;
            if (shownBy) *shownBy = row.id;
            break;
        }
    }
    return true;
}

}  // namespace DorvexMobile
