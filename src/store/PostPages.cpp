/*
 * Reads a ticket's notes, billing entries and posts from the local tables, posts one page at a
 * time. ReadRows prepares a query, binds the ticket id and, when a limit is given, binds LIMIT and
 * OFFSET as well. It then hands each row to a reader function through a Columns cursor. Each
 * reader takes the columns strictly left to right, so its calls must follow the table's column
 * order.
 */
#include "store/PostPages.h"

#include <algorithm>

#include "core/Exception.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

// Reads the columns of the current row by position, left to right.
class Columns {
public:
    explicit Columns(const dvx::SQLiteStatement& statement) : statement_(statement) {}
    std::int32_t Number() { return statement_.ColumnNumber(column_++); }
    // Only the stored value 1 reads as true; 0, 2 or any other number reads as false.
    bool Flag() { return statement_.ColumnNumber(column_++) == 1; }
    dvx::String Text() {
        const char16_t* text = statement_.ColumnText(column_++);
        // A NULL column comes back as a null pointer and is read as an empty string.
        return dvx::String(text ? text : u"");
    }

private:
    const dvx::SQLiteStatement& statement_;
    int column_ = 0;
};

// Stored order is the order the rows were written in (rowid), as the plain query returns them;
// it is named so that a page read with LIMIT and OFFSET meets the same order.
constexpr const char16_t* kNotesQuery = u"SELECT * FROM notes WHERE ticketid=?1 ORDER BY rowid";
constexpr const char16_t* kBillingQuery = u"SELECT * FROM billing WHERE ticketid=?1 ORDER BY rowid";
constexpr const char16_t* kPostCountQuery = u"SELECT count(*) FROM ticketposts WHERE ticketid=?1";
constexpr const char16_t* kPostPageQuery =
    u"SELECT * FROM ticketposts WHERE ticketid=?1 ORDER BY rowid LIMIT ?2 OFFSET ?3";

template <typename Record, typename ReadRow>
bool ReadRows(dvx::SQLite& connection, const char16_t* sql, std::int32_t ticketid, std::int64_t limit,
              std::int64_t offset, std::vector<Record>& target, ReadRow readRow) {
    try {
        dvx::SQLiteStatement statement;
        if (connection.Prepare(sql, statement) != 0 || !statement.IsPrepared()) return false;
        if (statement.BindInt(1, ticketid) != 0) return false;
        // A negative limit means the query has no ?2 or ?3, as with notes, billing and the count;
        // only the post page passes a limit.
        if (limit >= 0 && (statement.BindInt(2, limit) != 0 || statement.BindInt(3, offset) != 0)) return false;
        bool failed = false;
        while (statement.NextRow(failed)) {
            Columns columns(statement);
            target.push_back(readRow(columns));
        }
        return !failed;
    } catch (const dvx::Exception&) {
        // A dvx::Exception from preparing, binding or stepping becomes false, and rows already
        // pushed stay in target.
        return false;
    }
}

tagNOTE ReadNote(Columns& c) {
    tagNOTE note;
    note.ticketid = c.Number();
    note.ticketnoteid = c.Number();
    note.dateline = c.Number();
    note.fullname = c.Text();
    note.contents = c.Text();
    const dvx::String type = c.Text();
    // "ticketnote" and "usernote" map to their kinds and any other text maps to kOtherNote; the
    // raw text is kept in typeName either way.
    note.type = type.View() == u"ticketnote" ? kTicketNote : type.View() == u"usernote" ? kUserNote : kOtherNote;
    note.typeName = type;
    return note;
}

tagTIMETRACK ReadBilling(Columns& c) {
    tagTIMETRACK entry;
    entry.ticketid = c.Number();
    entry.timetrackid = c.Number();
    entry.dateline = c.Number();
    entry.creatorname = c.Text();
    entry.timespent = c.Number();
    entry.timebillable = c.Number();
    entry.notes = c.Text();
    return entry;
}

tagTICKETPOST ReadPost(Columns& c) {
    tagTICKETPOST post;
    post.ticketid = c.Number();
    post.ticketpostid = c.Number();
    post.dateline = c.Number();
    post.displaydate = c.Text();
    post.fullname = c.Text();
    post.email = c.Text();
    post.hasattachments = c.Flag();
    post.edited = c.Flag();
    post.editedbystaffid = c.Number();
    post.editeddateline = c.Number();
    post.creator = c.Number();
    post.isemailed = c.Flag();
    post.staffid = c.Number();
    post.contents = c.Text();
    return post;
}

}  // namespace

bool ReadTicketNotes(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagNOTE>& target) {
    return ReadRows(connection, kNotesQuery, ticketid, -1, 0, target, ReadNote);
}

bool ReadTicketBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagTIMETRACK>& target) {
    return ReadRows(connection, kBillingQuery, ticketid, -1, 0, target, ReadBilling);
}

bool CountTicketPosts(dvx::SQLite& connection, std::int32_t ticketid, int& count) {
    std::vector<int> counted;
    // count(*) gives exactly one row, so any other number of rows counts as failure and count is
    // left unchanged.
    if (!ReadRows(connection, kPostCountQuery, ticketid, -1, 0, counted, [](Columns& c) { return c.Number(); }) ||
        counted.size() != 1)
        return false;
    count = counted.front();
    return true;
}

bool ReadTicketPostPage(dvx::SQLite& connection, std::int32_t ticketid, int page, int perPage,
                        std::vector<tagTICKETPOST>& target) {
    if (perPage < 1) return false;
    // Widened to 64 bits before multiplying, so a large page number cannot overflow int. For
    // example, page 3 at 20 a page skips 40 rows and reads the 41st to 60th. Page 0 or below reads
    // the first page.
    const std::int64_t skip = std::int64_t{perPage} * (std::max(page, 1) - 1);
    return ReadRows(connection, kPostPageQuery, ticketid, perPage, skip, target, ReadPost);
}

int PostPageCount(int count, int perPage) {
    if (count <= 0 || perPage < 1) return 0;
    // Ceiling division: 45 posts at 20 a page gives (45 + 19) / 20 = 3.
    return (count + perPage - 1) / perPage;
}

}  // namespace DorvexMobile
