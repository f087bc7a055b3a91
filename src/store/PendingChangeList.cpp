/*
 * Lists the queued offline changes of every kind for display, and removes a chosen one only if it
 * is still what the user saw. ReadPendingChanges reads the six queue tables under one read
 * transaction. Each row becomes a PendingChangeEntry whose action, labels and key the Describe
 * visitor fills, and each entry then gets its ticket's display id. RemovePendingChange takes a
 * write transaction, re-reads the rows under the entry's key with CompareQueued, and calls
 * RemoveChange only when they match what was listed. The entry's data field holds the second half
 * of the key for billing entries and property changes, and 0 for the other kinds.
 */
#include "store/PendingChangeList.h"

#include <new>
#include <string>

#include "core/Exception.h"
#include "store/ChangeQueue.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {
namespace {

constexpr std::size_t kListedCharacters = 25;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Fills the listed texts and keys of an entry from its change.
struct Describe {
    PendingChangeEntry& entry;

    void operator()(const tagREPLY& r) { Set(ACTION_REPLY, u"Reply", ShortenedForList(r.contents)); }
    void operator()(const tagNEWNOTE& r) { Set(ACTION_NOTE, u"Note", ShortenedForList(r.contents)); }
    void operator()(const tagFORWARD& r) { Set(ACTION_FORWARD, u"Forward", r.fwdto); }
    void operator()(const tagPROPCHANGE& r) {
        Set(ACTION_PROPCHANGE, u"Propchange", PropertyTitle(r.type));
        // Set has just zeroed data, so this must come after it. The property type is the second
        // key half that CompareQueued binds as ?2 and that RemoveChange receives.
        entry.data = r.type;
    }
    void operator()(const tagBILLABLE& r) {
        Set(ACTION_BILLING, u"Billing", r.notes);
        // As with property changes, the billing id is the second key half and is set after Set's
        // reset.
        entry.data = r.billingid;
    }
    void operator()(const tagDELETE&) { Set(ACTION_DELETE, u"Delete", u"n/a"); }

    void Set(int action, const char16_t* type, const dvx::String& text) {
        entry.action = action;
        entry.actionType = type;
        entry.dataText = text;
        // Reset here so that kinds with no second key half always carry 0.
        entry.data = 0;
    }
};

std::int32_t TicketOf(const PendingChange& change) {
    return std::visit([](const auto& record) { return record.ticketid; }, change);
}

// "SELECT * FROM <table>" read into records of one kind.
template <typename Record>
bool ReadTable(dvx::SQLite& connection, int table, std::vector<PendingChangeEntry>& entries) {
    std::u16string sql = u"SELECT * FROM ";
    sql += FindTable(table)->name;
    dvx::SQLiteStatement statement;
    if (connection.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) return false;
    bool failed = false;
    // NextRow sets failed when a step fails, as opposed to the table simply ending; rows read
    // before that stay appended.
    while (statement.NextRow(failed)) {
        Record record;
        ReadPendingRow(statement, record);
        PendingChangeEntry entry;
        entry.change = std::move(record);
        entry.ticketid = TicketOf(entry.change);
        std::visit(Describe{entry}, entry.change);
        entries.push_back(std::move(entry));
    }
    return !failed;
}

// A read transaction, so the six tables are read as they were at one moment even while a
// synchronisation removes the changes it sent.
class ReadSnapshot {
public:
    // SQLite refuses a nested BEGIN, so none is started inside the caller's transaction. If BEGIN
    // fails, began_ stays false, the tables are read without a snapshot and nothing is committed.
    explicit ReadSnapshot(dvx::SQLite& connection)
        : connection_(connection), began_(!connection.InTransaction() && connection.Exec(u"BEGIN")) {}
    ~ReadSnapshot() {
        if (began_) connection_.Exec(u"COMMIT");
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    dvx::SQLite& connection_;
    bool began_;
};

// Gone means no row exists under the key. Same means every row under it matches, Changed means
// some row differs, and Unknown means a query or rendering failed.
enum class Queued { Gone, Same, Changed, Unknown };

// What the queue holds now under the entry's key, compared field by field with what was read.
Queued CompareQueued(dvx::SQLite& connection, const PendingChangeEntry& entry) {
    const int table = KindOf(entry.change);
    std::u16string sql = u"SELECT * FROM ";
    sql += FindTable(table)->name;
    sql += u" WHERE ticketid=?1";
    // Only these two kinds have a second key half, taken from entry.data. The other four are keyed
    // by ticket alone, so several rows may match and all of them are compared.
    if (table == TABLE_BILLABLE) sql += u" AND billingid=?2";
    if (table == TABLE_PROPCHANGES) sql += u" AND type=?2";
    dvx::SQLiteStatement statement;
    if (connection.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) return Queued::Unknown;
    if (statement.BindInt(1, entry.ticketid) != 0) return Queued::Unknown;
    if ((table == TABLE_BILLABLE || table == TABLE_PROPCHANGES) && statement.BindInt(2, entry.data) != 0)
        return Queued::Unknown;
    dvx::String listed;
    if (!ValuesText(entry.change, listed)) return Queued::Unknown;
    Queued found = Queued::Gone;
    bool failed = false;
    while (statement.NextRow(failed)) {
        // A copy of the entry's change gives the visitor the right record type to read the row
        // into.
        PendingChange now = entry.change;
        std::visit([&](auto& record) { ReadPendingRow(statement, record); }, now);
        dvx::String text;
        if (!ValuesText(now, text)) return Queued::Unknown;
        // Rows are compared by their ValuesText rendering, and the first row that differs decides
        // Changed.
        if (text.View() != listed.View()) return Queued::Changed;
        found = Queued::Same;
    }
    return failed ? Queued::Unknown : found;
}

}  // namespace

dvx::String ShortenedForList(const dvx::String& text) {
    const std::u16string_view all = text.View();
    std::size_t at = 0;
    for (std::size_t characters = 0; at < all.size(); ++characters) {
        if (characters == kListedCharacters) {
            dvx::String cut(all.substr(0, at));
            cut.Append(u"...");
            return cut;
        }
        // A high surrogate followed by a low one is one character and advances two units; an
        // unpaired surrogate counts alone. For example, with 26 characters, characters reaches 25
        // while text remains, so the first 25 plus "..." are returned. With exactly 25, the loop
        // ends and the text is returned unchanged.
        at += IsHighSurrogate(all[at]) && at + 1 < all.size() && IsLowSurrogate(all[at + 1]) ? 2 : 1;
    }
    return text;
}

bool ReadPendingChanges(dvx::SQLite& connection, std::vector<PendingChangeEntry>& entries) {
    if (!connection.IsOpen()) return false;
    try {
        ReadSnapshot snapshot(connection);
        // Only entries appended by this call get display ids; whatever the vector held before is
        // left alone.
        const std::size_t first = entries.size();
        // The && chain stops at the first table that fails, so later tables are not read. The loop
        // below still fills display ids for the entries that were read.
        const bool complete = ReadTable<tagREPLY>(connection, TABLE_REPLIES, entries) &&
                              ReadTable<tagNEWNOTE>(connection, TABLE_NEWNOTES, entries) &&
                              ReadTable<tagFORWARD>(connection, TABLE_FORWARD, entries) &&
                              ReadTable<tagPROPCHANGE>(connection, TABLE_PROPCHANGES, entries) &&
                              ReadTable<tagBILLABLE>(connection, TABLE_BILLABLE, entries) &&
                              ReadTable<tagDELETE>(connection, TABLE_DELETES, entries);
        // A ticket that is gone keeps its changes listed, with an empty id.
        for (std::size_t i = first; i < entries.size(); ++i)
            DisplayIdOf(connection, entries[i].ticketid, entries[i].displayId);
        return complete;
    } catch (const dvx::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    // Reached after a store exception or an allocation failure; the snapshot's destructor has
    // issued its COMMIT during unwinding.
    return false;
}

bool RemovePendingChange(dvx::SQLite& connection, const PendingChangeEntry& entry) {
    if (!connection.IsOpen()) return false;
    try {
        // The write lock is taken before the comparison, so nobody changes the row in between.
        dvx::SQLiteTransaction transaction(connection);
        // Without the write lock the comparison could not guard the removal, so having no
        // transaction counts as failure.
        if (!transaction.Active()) return false;
        switch (CompareQueued(connection, entry)) {
            case Queued::Changed:
            case Queued::Unknown:
                return false;
            case Queued::Gone:
                // Nothing is left to remove, so the empty transaction is committed and its result
                // is returned as the outcome.
                return transaction.Commit();
            case Queued::Same:
                break;
        }
        // For Same, RemoveChange deletes by action, ticket and data, and the call succeeds only if
        // both the removal and the commit do.
        return RemoveChange(entry.action, entry.ticketid, entry.data, connection) && transaction.Commit();
    } catch (const dvx::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

}  // namespace DorvexMobile
