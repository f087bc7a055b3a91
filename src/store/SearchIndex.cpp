#include "store/SearchIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/MD5.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SearchFile.h"
#include "store/SearchTexts.h"
#include "store/SideFile.h"
#include "store/TicketDigests.h"

namespace DorvexMobile {
namespace {

// Subject and display id weigh most, so a ticket named after the words comes before one that
// only mentions them in a post. The index keeps no copy of the texts (content = ''): each entry's
// texts are kept packed in search_digest, which is far smaller (SearchTexts.h).
constexpr const char* kCreateIndex =
    "CREATE VIRTUAL TABLE search.search_index USING fts5(subject, displayid, names, emails, body, content = '', "
    "tokenize = 'unicode61 remove_diacritics 2')";
// Snippets are cut in a table of the connection's own holding only the shown matches, from the
// same texts with the same words: a snippet depends on its row alone, so it comes out as the
// index would have made it had it kept the texts. Its texts are kept apart, so that emptying it
// for the next search does not read them all once more.
constexpr const char* kCreateSnippets =
    "CREATE TABLE IF NOT EXISTS temp.search_snippet_text(subject, displayid, names, emails, body);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_snippet USING fts5(subject, displayid, names, emails, body, "
    "content = 'search_snippet_text', tokenize = 'unicode61 remove_diacritics 2')";
constexpr const char* kEmptySnippets =
    "INSERT INTO temp.search_snippet(search_snippet) VALUES ('delete-all'); DELETE FROM temp.search_snippet_text";
constexpr const char* kCreateState = "CREATE TABLE IF NOT EXISTS search.search_state(generation INTEGER NOT NULL)";
// Kept in the index's own configuration, so that ORDER BY rank sorts inside FTS5.
constexpr const char* kRanking =
    "INSERT INTO search.search_index(search_index, rank) VALUES ('rank', 'bm25(10.0, 10.0, 4.0, 4.0, 1.0)')";

bool Prepare(dvx::SQLite& connection, const std::string& sql, dvx::SQLiteStatement& statement) {
    sqlite3_stmt* handle = nullptr;
    const int code = sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &handle, nullptr);
    statement.Adopt(handle);
    return code == SQLITE_OK && handle;
}

bool Run(dvx::SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string ColumnUtf8(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// The texts packed in a column; false when they are damaged.
bool UnpackColumn(sqlite3_stmt* statement, int column, EntryTexts& texts) {
    const auto* packed = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return UnpackEntryTexts(std::string_view(packed ? packed : "", size), texts);
}

dvx::String ErrorOf(dvx::SQLite& connection, const char16_t* what) {
    dvx::String text;
    text.Format(u"%s SQL Error #%d: '%s'", what, connection.ErrorCode(), connection.ErrorText());
    return text;
}

// A read that sees one moment of a file whole: the database's generation and its rows together,
// or the index and the generation it was built from.
class ReadSnapshot {
public:
    explicit ReadSnapshot(dvx::SQLite& connection) : connection_(connection) {
        outermost_ = !connection_.InTransaction();
        active_ = Run(connection_, "SAVEPOINT search_read");
    }
    ~ReadSnapshot() {
        if (!active_ || Run(connection_, "RELEASE search_read")) return;
        // A damaged index can fail even the end of a read; end it all the same, so that the
        // connection can repair the index next.
        Run(connection_, "ROLLBACK TO search_read");
        if (!Run(connection_, "RELEASE search_read") && outermost_) Run(connection_, "ROLLBACK");
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    bool Active() const { return active_; }

private:
    dvx::SQLite& connection_;
    bool outermost_ = false;
    bool active_ = false;
};

dvx::String DatabasePathOf(dvx::SQLite& database) {
    const char* file = database.IsOpen() ? sqlite3_db_filename(database.Handle(), "main") : nullptr;
    return file ? dvx::String::FromUtf8(file) : dvx::String();
}

// Side holds the search file attached. An index of the earlier layout, which kept its own copy
// of the texts, is never current.
int64_t IndexedGeneration(dvx::SQLite& side) {
    dvx::SQLiteStatement statement;
    if (!Prepare(side,
                 "SELECT generation FROM search.search_state WHERE EXISTS "
                 "(SELECT 1 FROM search.sqlite_schema WHERE name = 'search_index') AND NOT EXISTS "
                 "(SELECT 1 FROM search.sqlite_schema WHERE name = 'search_index_content')",
                 statement)) {
        return -1;
    }
    return sqlite3_step(statement.Handle()) == SQLITE_ROW ? sqlite3_column_int64(statement.Handle(), 0) : -1;
}

bool IsCurrent(dvx::SQLite& database, dvx::SQLite& side) {
    const std::int64_t generation = ReadImportGeneration(database);
    return generation >= 0 && IndexedGeneration(side) == generation;
}

// One ticket's texts as the index holds them.
struct Document {
    std::string subject;
    std::string displayid;
    std::set<std::string> names;
    std::set<std::string> emails;
    std::string body;
};

// What a ticket's entry in the index was made from, so that an update rewrites only the tickets
// whose texts changed: the digest of its packed texts, which are a tenth of their size and keep
// every text apart. The same texts pack the same way, so the digest stays as long as they do (a
// new LZ4 that packed them otherwise would cost one rewrite of each entry, nothing more).
std::string PackedDigest(const std::string& packed) {
    dvx::MD5 digest;
    dvx::String text;
    if (!digest.Start()) return std::string();
    digest.Add(packed.data(), packed.size());
    return digest.Finish(&text) ? text.ToUtf8() : std::string();
}

std::string Joined(const std::set<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

void AppendBody(Document& document, std::string text) {
    if (text.empty()) return;
    if (!document.body.empty()) document.body += '\n';
    document.body += text;
}

// Rows of one table sorted by ticket, read alongside the tickets in the same order.
class TicketSorted {
public:
    bool Open(dvx::SQLite& database, const char* sql) {
        if (!Prepare(database, sql, statement_)) return false;
        Step();
        return true;
    }
    // The rows of ticketid, each handed to take; rows of tickets before it (no longer held) are
    // passed over.
    template <typename Take>
    void Collect(std::int64_t ticketid, Take take) {
        sqlite3_stmt* s = statement_.Handle();
        for (; code_ == SQLITE_ROW && sqlite3_column_int64(s, 0) < ticketid; Step()) {
        }
        for (; code_ == SQLITE_ROW && sqlite3_column_int64(s, 0) == ticketid; Step()) take(s);
    }
    bool Failed() const noexcept { return code_ != SQLITE_ROW && code_ != SQLITE_DONE; }

private:
    void Step() { code_ = sqlite3_step(statement_.Handle()); }
    dvx::SQLiteStatement statement_;
    int code_ = SQLITE_DONE;
};

// Hands every ticket's texts to write, one ticket at a time in ticket id order: posts and notes
// come sorted by ticket, so only one ticket's texts are held however large the desk. False when
// a query fails (readFailed) or write does.
template <typename Write>
bool ForEachDocument(dvx::SQLite& database, Write write, bool& readFailed) {
    readFailed = true;
    dvx::SQLiteStatement tickets;
    TicketSorted posts, notes;
    if (!Prepare(database,
                 "SELECT ticketid, subject, ticketdisplayid, fullname, lastreplier, email FROM tickets ORDER BY ticketid",
                 tickets) ||
        !posts.Open(database,
                    "SELECT ticketid, fullname, contents, email FROM ticketposts ORDER BY ticketid, ticketpostid") ||
        !notes.Open(database, "SELECT ticketid, fullname, contents FROM notes ORDER BY ticketid, ticketnoteid")) {
        return false;
    }
    sqlite3_stmt* t = tickets.Handle();
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(t)) == SQLITE_ROW) {
        const std::int64_t ticketid = sqlite3_column_int64(t, 0);
        Document document;
        document.subject = ColumnUtf8(t, 1);
        document.displayid = ColumnUtf8(t, 2);
        document.names = {ColumnUtf8(t, 3), ColumnUtf8(t, 4)};
        document.emails = {ColumnUtf8(t, 5)};
        posts.Collect(ticketid, [&](sqlite3_stmt* s) {
            document.names.insert(ColumnUtf8(s, 1));
            AppendBody(document, ColumnUtf8(s, 2));
            document.emails.insert(ColumnUtf8(s, 3));
        });
        notes.Collect(ticketid, [&](sqlite3_stmt* s) {
            document.names.insert(ColumnUtf8(s, 1));
            AppendBody(document, ColumnUtf8(s, 2));
        });
        if (posts.Failed() || notes.Failed()) return false;
        if (!write(static_cast<std::int32_t>(ticketid), document)) {
            readFailed = false;
            return false;
        }
    }
    if (code != SQLITE_DONE) return false;
    readFailed = false;
    return true;
}

int CountTickets(dvx::SQLite& database) {
    dvx::SQLiteStatement statement;
    if (!Prepare(database, "SELECT count(*) FROM tickets", statement)) return 0;
    return sqlite3_step(statement.Handle()) == SQLITE_ROW ? sqlite3_column_int(statement.Handle(), 0) : 0;
}

// The texts come last, so that reading a digest does not read them.
constexpr const char* kCreateDigests =
    "CREATE TABLE search.search_digest(ticketid INTEGER PRIMARY KEY, digest TEXT NOT NULL, texts BLOB NOT NULL)";

// Writes tickets' entries, each with the digest and the packed texts it was made from.
class EntryWriter {
public:
    bool Open(dvx::SQLite& side) {
        return Prepare(side,
                       "INSERT INTO search.search_index(rowid, subject, displayid, names, emails, body) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       insert_) &&
               Prepare(side,
                       "INSERT INTO search.search_index(search_index, rowid, subject, displayid, names, emails, body) "
                       "VALUES ('delete', ?, ?, ?, ?, ?, ?)",
                       remove_) &&
               Prepare(side, "SELECT texts FROM search.search_digest WHERE ticketid = ?", texts_) &&
               Prepare(side, "INSERT OR REPLACE INTO search.search_digest(ticketid, digest, texts) VALUES (?, ?, ?)",
                       digest_) &&
               Prepare(side, "DELETE FROM search.search_digest WHERE ticketid = ?", forget_);
    }
    // The digest of the entry document makes; empty when it cannot be computed.
    std::string DigestOf(const Document& document) {
        names_ = Joined(document.names);
        emails_ = Joined(document.emails);
        packed_ = PackEntryTexts({document.subject, document.displayid, names_, emails_, document.body});
        return packed_.empty() ? std::string() : PackedDigest(packed_);
    }
    // After DigestOf(document): writes its entry with digest (which may be empty), replacing any
    // the ticket had.
    bool Write(std::int64_t ticketid, const Document& document, const std::string& digest, bool replacing) {
        if (replacing && !Remove(ticketid)) return false;
        return !packed_.empty() && Step(insert_, [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, ticketid);
            BindText(s, 2, document.subject);
            BindText(s, 3, document.displayid);
            BindText(s, 4, names_);
            BindText(s, 5, emails_);
            BindText(s, 6, document.body);
        }) && Step(digest_, [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, ticketid);
            BindText(s, 2, digest);
            sqlite3_bind_blob(s, 3, packed_.data(), static_cast<int>(packed_.size()), SQLITE_STATIC);
        });
    }
    // Takes the ticket's entry out, when it has one: the index forgets its words only when given
    // the very texts it was made from.
    bool Remove(std::int64_t ticketid) {
        sqlite3_stmt* t = texts_.Handle();
        sqlite3_reset(t);
        sqlite3_bind_int64(t, 1, ticketid);
        const int code = sqlite3_step(t);
        if (code == SQLITE_DONE) return true;
        if (code != SQLITE_ROW) return false;
        const bool unpacked = UnpackColumn(t, 0, old_);
        sqlite3_reset(t);
        if (!unpacked) return damaged_ = true, false;
        return Step(remove_, [&](sqlite3_stmt* s) {
                   sqlite3_bind_int64(s, 1, ticketid);
                   for (int i = 0; i < kEntryTextCount; ++i) BindText(s, i + 2, old_[i]);
               }) &&
               Step(forget_, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, ticketid); });
    }
    // Whether a write failed on an entry whose texts are lost, which only a rebuild mends.
    bool FoundDamage() const noexcept { return damaged_; }

private:
    static void BindText(sqlite3_stmt* s, int index, const std::string& text) {
        sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    template <typename Bind>
    static bool Step(dvx::SQLiteStatement& statement, Bind bind) {
        sqlite3_stmt* s = statement.Handle();
        bind(s);
        const int code = sqlite3_step(s);
        sqlite3_reset(s);
        return code == SQLITE_DONE;
    }
    dvx::SQLiteStatement insert_, remove_, texts_, digest_, forget_;
    std::string names_, emails_, packed_;
    EntryTexts old_;
    bool damaged_ = false;
};

bool RecordGeneration(dvx::SQLite& side, std::int64_t generation) {
    const std::string state = "INSERT INTO search.search_state(generation) VALUES (" + std::to_string(generation) + ")";
    return Run(side, "DELETE FROM search.search_state") && Run(side, state.c_str());
}

enum class Update { Done, Failed, RebuildInstead, Unrecorded };

// Tickets' documents read from where a download wrote their rows, as its footprints tell, rather
// than from a pass over every table sorted by ticket. Each ticket must have one footprint: rows of
// one ticket in several places are not followed.
class RecordedDocuments {
public:
    enum class Read { Found, Gone, Unfollowable, Failed };

    bool Open(dvx::SQLite& database) {
        return Prepare(database,
                       "SELECT subject, ticketdisplayid, fullname, lastreplier, email FROM tickets WHERE ticketid = ?1",
                       ticket_) &&
               Prepare(database,
                       "SELECT fullname, contents, email FROM ticketposts WHERE rowid BETWEEN ?1 AND ?2 AND ticketid = ?3"
                       " ORDER BY ticketpostid",
                       posts_) &&
               Prepare(database,
                       "SELECT fullname, contents FROM notes WHERE rowid BETWEEN ?1 AND ?2 AND ticketid = ?3"
                       " ORDER BY ticketnoteid",
                       notes_);
    }

    // Whether every ticket can be followed: one footprint each, an id an entry can carry.
    static bool Followable(const std::vector<ChangedTicket>& tickets) {
        return std::none_of(tickets.begin(), tickets.end(), [](const ChangedTicket& c) {
            // The entries of a whole read are keyed by 32-bit ticket ids.
            return c.footprints.size() > 1 || c.ticketid != static_cast<std::int32_t>(c.ticketid);
        });
    }

    Read Of(const ChangedTicket& c, Document& document) {
        sqlite3_stmt* t = ticket_.Handle();
        sqlite3_reset(t);
        sqlite3_bind_int64(t, 1, c.ticketid);
        const int code = sqlite3_step(t);
        if (code == SQLITE_DONE) return Read::Gone;
        if (code != SQLITE_ROW) return Read::Failed;
        if (c.footprints.empty()) return Read::Unfollowable;  // rows no footprint tells of
        document = Document();
        document.subject = ColumnUtf8(t, 0);
        document.displayid = ColumnUtf8(t, 1);
        document.names = {ColumnUtf8(t, 2), ColumnUtf8(t, 3)};
        document.emails = {ColumnUtf8(t, 4)};
        const TicketFootprint& rows = c.footprints.front();
        const bool read = EachRow(posts_, c.ticketid, rows.posts, [&](sqlite3_stmt* s) {
            document.names.insert(ColumnUtf8(s, 0));
            AppendBody(document, ColumnUtf8(s, 1));
            document.emails.insert(ColumnUtf8(s, 2));
        }) && EachRow(notes_, c.ticketid, rows.notes, [&](sqlite3_stmt* s) {
            document.names.insert(ColumnUtf8(s, 0));
            AppendBody(document, ColumnUtf8(s, 1));
        });
        return read ? Read::Found : Read::Failed;
    }

private:
    // Hands each row of one ticket's span of a table to take; false when the read failed.
    template <typename Take>
    static bool EachRow(dvx::SQLiteStatement& statement, std::int64_t ticketid, const RowSpan& span, Take take) {
        sqlite3_stmt* s = statement.Handle();
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, span.first);
        sqlite3_bind_int64(s, 2, span.last);
        sqlite3_bind_int64(s, 3, ticketid);
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(s)) == SQLITE_ROW) take(s);
        return code == SQLITE_DONE;
    }

    dvx::SQLiteStatement ticket_, posts_, notes_;
};

// Hands every ticket's texts to write in ticket id order, read where the download of generation
// wrote them. Unrecorded when its footprints are not those of generation or do not tell every
// row the tables hold.
Update ForEachRecordedDocument(dvx::SQLite& database, dvx::SQLite& side, std::int64_t generation,
                               const std::function<bool(std::int32_t, const Document&)>& write, bool& readFailed) {
    readFailed = false;
    std::vector<ChangedTicket> tickets;
    if (!LoadRecordedTickets(side, generation, tickets) || !RecordedDocuments::Followable(tickets) ||
        std::any_of(tickets.begin(), tickets.end(), [](const ChangedTicket& c) { return c.footprints.empty(); }))
        return Update::Unrecorded;
    std::vector<TicketFootprint> footprints;
    for (const ChangedTicket& c : tickets) footprints.insert(footprints.end(), c.footprints.begin(), c.footprints.end());
    const RowCounts recorded = RowsOf(footprints);
    RowCounts held{};
    if (!CountDownloadedRows(database, held)) return readFailed = true, Update::Failed;
    if (held[0] != recorded[0] || held[1] != recorded[1] || held[2] != recorded[2]) return Update::Unrecorded;
    RecordedDocuments documents;
    if (!documents.Open(database)) return readFailed = true, Update::Failed;
    Document document;
    for (const ChangedTicket& c : tickets) {
        switch (documents.Of(c, document)) {
            case RecordedDocuments::Read::Found: break;
            case RecordedDocuments::Read::Gone: continue;
            // Every ticket has its footprint (above): entries are written already, so no other
            // way may follow.
            case RecordedDocuments::Read::Unfollowable:
            case RecordedDocuments::Read::Failed: return readFailed = true, Update::Failed;
        }
        if (!write(static_cast<std::int32_t>(c.ticketid), document)) return Update::Failed;
    }
    return Update::Done;
}

// Writes the index anew from the database; readFailed tells a failed read of the tickets from a
// failed write of the index.
bool WriteIndex(dvx::SQLite& database, dvx::SQLite& side, std::int64_t generation, const IndexProgress& progress,
                bool& readFailed) {
    readFailed = false;
    // Dropping is far quicker than deleting every row, and also clears a damaged table.
    if (!Run(side, "DROP TABLE IF EXISTS search.search_index") || !Run(side, kCreateIndex) || !Run(side, kRanking) ||
        !Run(side, "DROP TABLE IF EXISTS search.search_digest") || !Run(side, kCreateDigests) ||
        !Run(side, kCreateState)) {
        return false;
    }
    EntryWriter entries;
    if (!entries.Open(side)) return false;
    const int total = CountTickets(database);
    int done = 0;
    const auto write = [&](std::int32_t ticketid, const Document& document) {
        const std::string digest = entries.DigestOf(document);
        if (!entries.Write(ticketid, document, digest, false)) return false;
        ++done;
        if (progress && (done % 250 == 0 || done == total)) progress(done, std::max(total, done));
        return true;
    };
    // Where the last download's footprints tell every row, each ticket's rows are read where it
    // wrote them; otherwise every table is read sorted by ticket.
    const Update recorded = ForEachRecordedDocument(database, side, generation, write, readFailed);
    if (recorded == Update::Failed) return false;
    if (recorded == Update::Unrecorded && !ForEachDocument(database, write, readFailed)) return false;
    // No 'optimize' into one segment: measured, searches were no quicker for it, while it took a
    // fifth of the build and left the file larger by the pages the merge freed.
    return RecordGeneration(side, generation);
}

// The digest of every entry, in ticket order; false when they could not be read.
bool LoadDigests(dvx::SQLite& side, std::vector<std::pair<std::int64_t, std::string>>& digests) {
    dvx::SQLiteStatement statement;
    if (!Prepare(side, "SELECT ticketid, digest FROM search.search_digest ORDER BY ticketid", statement)) return false;
    sqlite3_stmt* s = statement.Handle();
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) digests.emplace_back(sqlite3_column_int64(s, 0), ColumnUtf8(s, 1));
    return code == SQLITE_DONE;
}

// Brings an index built from an earlier download up to the database's rows: only the entries of
// tickets whose texts changed, appeared or went are written, the digests telling which. When
// most of the desk changed, writing it anew is quicker (deleting an entry costs as much as
// writing one): RebuildInstead, with some entries written, for the caller to roll back.
Update UpdateIndex(dvx::SQLite& database, dvx::SQLite& side, std::int64_t generation, const IndexProgress& progress,
                   bool& readFailed) {
    readFailed = false;
    dvx::SQLiteStatement hasDigests;
    if (!Prepare(side, "SELECT 1 FROM search.sqlite_schema WHERE name = 'search_digest'", hasDigests) ||
        sqlite3_step(hasDigests.Handle()) != SQLITE_ROW) {
        return Update::RebuildInstead;  // an index from before the digests were kept
    }
    // Read whole before any is written, so that no read runs over rows being rewritten.
    std::vector<std::pair<std::int64_t, std::string>> known;
    EntryWriter entries;
    if (!LoadDigests(side, known) || !entries.Open(side)) return Update::Failed;
    auto next = known.begin();
    const int total = CountTickets(database);
    int seen = 0, written = 0;
    bool tooMany = false;
    std::vector<std::int64_t> gone;
    const auto update = [&](std::int32_t ticketid, const Document& document) {
        for (; next != known.end() && next->first < ticketid; ++next) gone.push_back(next->first);
        const bool held = next != known.end() && next->first == ticketid;
        const std::string digest = entries.DigestOf(document);
        ++seen;
        if (digest.empty() || !held || digest != next->second) {
            if (!entries.Write(ticketid, document, digest, held)) return false;
            ++written;
            tooMany = written > 64 && written * 2 > std::max(seen, total / 2);
            if (tooMany) return false;
        }
        if (held) ++next;
        if (progress && (seen % 250 == 0 || seen == total)) progress(seen, std::max(total, seen));
        return true;
    };
    if (!ForEachDocument(database, update, readFailed))
        return tooMany || entries.FoundDamage() ? Update::RebuildInstead : Update::Failed;
    for (; next != known.end(); ++next) gone.push_back(next->first);
    for (const std::int64_t ticketid : gone) {
        if (!entries.Remove(ticketid)) return entries.FoundDamage() ? Update::RebuildInstead : Update::Failed;
    }
    return RecordGeneration(side, generation) ? Update::Done : Update::Failed;
}

// Brings an index of the generation a download started from up to the database, reading only
// the tickets that download rewrote or removed, each from the places it wrote its rows to.
// Unrecorded when the download left no record of that step, or one this cannot follow (a ticket
// written twice); RebuildInstead when most of the desk changed.
Update UpdateChanged(dvx::SQLite& database, dvx::SQLite& side, std::int64_t generation, bool& readFailed) {
    readFailed = false;
    std::vector<ChangedTicket> changed;
    if (!LoadImportDelta(side, IndexedGeneration(side), generation, changed) || !RecordedDocuments::Followable(changed))
        return Update::Unrecorded;
    if (changed.size() > 64 && changed.size() * 2 > static_cast<std::size_t>(CountTickets(database)))
        return Update::RebuildInstead;
    dvx::SQLiteStatement hasDigests, known;
    if (!Prepare(side, "SELECT 1 FROM search.sqlite_schema WHERE name = 'search_digest'", hasDigests) ||
        sqlite3_step(hasDigests.Handle()) != SQLITE_ROW) {
        return Update::Unrecorded;
    }
    RecordedDocuments documents;
    if (!documents.Open(database)) return readFailed = true, Update::Failed;
    EntryWriter entries;
    if (!Prepare(side, "SELECT digest FROM search.search_digest WHERE ticketid = ?1", known) || !entries.Open(side))
        return Update::Failed;
    Document document;
    for (const ChangedTicket& c : changed) {
        switch (documents.Of(c, document)) {
            case RecordedDocuments::Read::Found: break;
            case RecordedDocuments::Read::Gone:
                if (!entries.Remove(c.ticketid)) return entries.FoundDamage() ? Update::RebuildInstead : Update::Failed;
                continue;
            case RecordedDocuments::Read::Unfollowable: return Update::Unrecorded;
            case RecordedDocuments::Read::Failed: return readFailed = true, Update::Failed;
        }
        sqlite3_stmt* k = known.Handle();
        sqlite3_reset(k);
        sqlite3_bind_int64(k, 1, c.ticketid);
        const std::string before = sqlite3_step(k) == SQLITE_ROW ? ColumnUtf8(k, 0) : std::string();
        sqlite3_reset(k);
        const std::string digest = entries.DigestOf(document);
        if (!digest.empty() && digest == before) continue;
        if (!entries.Write(c.ticketid, document, digest, true))
            return entries.FoundDamage() ? Update::RebuildInstead : Update::Failed;
    }
    return RecordGeneration(side, generation) ? Update::Done : Update::Failed;
}

enum class Rebuild { IfStale, Always };

// Longer than any rebuild of a real desk takes, even on a slow machine; a lock held longer than
// this is not a rebuild making progress.
constexpr auto kLongestWaitForAnotherRebuild = std::chrono::minutes(5);

enum class Lock { Held, FoundCurrent, Failed, Damaged };

// Takes the search file's write lock, in a transaction on side. Another rebuild (another process,
// or a thread) may hold it for longer than one wait for locks on a large desk: this waits on, and
// when that rebuild leaves the index current and current will do, its work is this one's too.
Lock LockIndex(dvx::SQLite& database, dvx::SQLite& side, Rebuild when, dvx::String& error) {
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWaitForAnotherRebuild;
    for (;;) {
        // BEGIN IMMEDIATE would lock the side file as well; a first write that changes nothing
        // locks the search file alone, after the connection's usual wait.
        const bool begun = Run(side, "BEGIN");
        if (begun && Run(side, "UPDATE search.search_state SET generation = generation WHERE 0")) return Lock::Held;
        const int code = side.ErrorCode();
        const dvx::String failure = ErrorOf(side, u"The search index could not be written.");
        if (begun) Run(side, "ROLLBACK");
        const bool busy = (code & 0xff) == SQLITE_BUSY;
        if (busy && when == Rebuild::IfStale && IsCurrent(database, side)) return Lock::FoundCurrent;
        if (busy && std::chrono::steady_clock::now() < giveUp) continue;
        error = failure;
        return IsDamagedFileError(code) ? Lock::Damaged : Lock::Failed;
    }
}

enum class Outcome { Done, Failed, Damaged };

Outcome RebuildLocked(dvx::SQLite& database, dvx::SQLite& side, Rebuild when, const IndexProgress& progress,
                      bool* rebuilt, dvx::String& error) {
    switch (LockIndex(database, side, when, error)) {
        case Lock::Held: break;
        case Lock::FoundCurrent: return Outcome::Done;
        case Lock::Failed: return Outcome::Failed;
        case Lock::Damaged: return Outcome::Damaged;
    }
    bool readFailed = false;
    bool written = false;
    {
        // Read from here, under the lock: a download that committed while this waited is indexed.
        ReadSnapshot snapshot(database);
        const std::int64_t generation = snapshot.Active() ? ReadImportGeneration(database) : -1;
        if (generation < 0) {
            error = ErrorOf(database, u"The tickets could not be read.");
            Run(side, "ROLLBACK");
            return Outcome::Failed;
        }
        if (when == Rebuild::IfStale && IndexedGeneration(side) == generation) {
            Run(side, "COMMIT");
            return Outcome::Done;
        }
        // Most downloads change a few tickets: an index of an earlier download gets their entries.
        Update update = Update::RebuildInstead;
        if (when == Rebuild::IfStale && IndexedGeneration(side) >= 0 && Run(side, "SAVEPOINT search_update")) {
            update = UpdateChanged(database, side, generation, readFailed);
            if (update == Update::Unrecorded) update = UpdateIndex(database, side, generation, progress, readFailed);
            if (update == Update::RebuildInstead) Run(side, "ROLLBACK TO search_update");
            Run(side, "RELEASE search_update");
        }
        written = update == Update::RebuildInstead ? WriteIndex(database, side, generation, progress, readFailed)
                                                   : update == Update::Done;
    }
    if (!written || !Run(side, "COMMIT")) {
        const bool damaged = !readFailed && IsDamagedFileError(side.ErrorCode());
        error = readFailed ? ErrorOf(database, u"The tickets could not be read.")
                           : ErrorOf(side, u"The search index could not be written.");
        Run(side, "ROLLBACK");
        return damaged ? Outcome::Damaged : Outcome::Failed;
    }
    if (rebuilt) *rebuilt = true;
    return Outcome::Done;
}

bool DoRebuild(dvx::SQLite& database, dvx::SQLite& side, Rebuild when, const IndexProgress& progress, bool* rebuilt,
               dvx::String& error) {
    if (rebuilt) *rebuilt = false;
    // Cheap check first, without a lock.
    if (when == Rebuild::IfStale) {
        const std::int64_t generation = ReadImportGeneration(database);
        if (generation < 0) return error = ErrorOf(database, u"The tickets could not be read."), false;
        if (IndexedGeneration(side) == generation) return true;
    }
    Outcome outcome = RebuildLocked(database, side, when, progress, rebuilt, error);
    if (outcome == Outcome::Damaged) {
        // An index whose own records are damaged cannot even be dropped; the file goes instead.
        if (!RecreateSearchFile(DatabasePathOf(database), side, error)) return false;
        outcome = RebuildLocked(database, side, Rebuild::Always, progress, rebuilt, error);
    }
    return outcome == Outcome::Done;
}

bool IsWordCharacter(unsigned char c) { return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// One word or phrase as a quoted string, so that nothing in it acts as an operator.
void AppendTerm(std::string& expression, std::string_view term, bool prefix) {
    bool searchable = false;
    for (const char c : term) searchable = searchable || IsWordCharacter(static_cast<unsigned char>(c));
    if (!searchable) return;
    if (!expression.empty()) expression += ' ';
    expression += '"';
    for (const char c : term) {
        if (c == '"') expression += '"';
        expression += c;
    }
    expression += prefix ? "\"*" : "\"";
}

enum class Query { Done, Damaged, Failed };

// The best matches' ticket ids, best first.
Query BestMatches(dvx::SQLite& side, const std::string& expression, int limit, std::vector<std::int64_t>& ticketids) {
    dvx::SQLiteStatement best;
    if (!Prepare(side, "SELECT rowid FROM search.search_index WHERE search_index MATCH ? ORDER BY rank LIMIT ?", best))
        return Query::Damaged;
    sqlite3_stmt* b = best.Handle();
    sqlite3_bind_text(b, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_STATIC);
    sqlite3_bind_int(b, 2, limit);
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(b)) == SQLITE_ROW) ticketids.push_back(sqlite3_column_int64(b, 0));
    if (code == SQLITE_DONE) return Query::Done;
    const int primary = sqlite3_errcode(side.Handle()) & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_NOMEM ? Query::Failed : Query::Damaged;
}

// One snippet for each of ticketids, in their order, cut from the texts their entries were made
// from. Damaged when an entry's texts are missing: the index is not what it claims to be.
Query CutSnippets(dvx::SQLite& side, const std::string& expression, const SearchMarkers& markers,
                  const std::vector<std::int64_t>& ticketids, std::vector<std::string>& snippets) {
    if (!Run(side, kCreateSnippets) || !Run(side, kEmptySnippets)) return Query::Failed;
    dvx::SQLiteStatement texts, insertText, insert, snippet;
    if (!Prepare(side, "SELECT texts FROM search.search_digest WHERE ticketid = ?", texts)) return Query::Damaged;
    if (!Prepare(side,
                 "INSERT INTO temp.search_snippet_text(rowid, subject, displayid, names, emails, body) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 insertText) ||
        !Prepare(side,
                 "INSERT INTO temp.search_snippet(rowid, subject, displayid, names, emails, body) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 insert) ||
        !Prepare(side,
                 "SELECT snippet(search_snippet, -1, ?, ?, '...', 12) FROM temp.search_snippet "
                 "WHERE search_snippet MATCH ? AND rowid = ?",
                 snippet)) {
        return Query::Failed;
    }
    EntryTexts entry;
    for (const std::int64_t ticketid : ticketids) {
        sqlite3_stmt* t = texts.Handle();
        sqlite3_reset(t);
        sqlite3_bind_int64(t, 1, ticketid);
        const int found = sqlite3_step(t);
        if (found != SQLITE_ROW) return found == SQLITE_DONE ? Query::Damaged : Query::Failed;
        if (!UnpackColumn(t, 0, entry)) return Query::Damaged;
        for (sqlite3_stmt* i : {insertText.Handle(), insert.Handle()}) {
            sqlite3_reset(i);
            sqlite3_bind_int64(i, 1, ticketid);
            for (int c = 0; c < kEntryTextCount; ++c)
                sqlite3_bind_text(i, c + 2, entry[c].data(), static_cast<int>(entry[c].size()), SQLITE_STATIC);
            if (sqlite3_step(i) != SQLITE_DONE) return Query::Failed;
        }
    }
    sqlite3_stmt* s = snippet.Handle();
    sqlite3_bind_text(s, 1, markers.open.data(), static_cast<int>(markers.open.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, markers.close.data(), static_cast<int>(markers.close.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, expression.data(), static_cast<int>(expression.size()), SQLITE_STATIC);
    for (const std::int64_t ticketid : ticketids) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 4, ticketid);
        if (sqlite3_step(s) != SQLITE_ROW) return Query::Failed;
        snippets.push_back(ColumnUtf8(s, 0));
    }
    return Query::Done;
}

Query RunSearch(dvx::SQLite& database, dvx::SQLite& side, const std::string& expression, int limit,
                const SearchMarkers& markers, std::vector<SearchHit>& hits) {
    hits.clear();
    // The best rows first, then a snippet for each of them alone: a snippet made in the ranking
    // query would be made for every match, not only for those shown.
    std::vector<std::int64_t> ticketids;
    std::vector<std::string> snippets;
    Query query = BestMatches(side, expression, limit, ticketids);
    if (query == Query::Done) query = CutSnippets(side, expression, markers, ticketids, snippets);
    if (query != Query::Done) return query;
    dvx::SQLiteStatement ticket;
    if (!Prepare(database, "SELECT ticketdisplayid, subject FROM tickets WHERE ticketid = ?", ticket)) {
        return Query::Failed;
    }
    for (std::size_t i = 0; i < ticketids.size(); ++i) {
        SearchHit hit;
        hit.ticketid = static_cast<std::int32_t>(ticketids[i]);
        hit.snippet = dvx::String::FromUtf8(snippets[i]);
        sqlite3_stmt* t = ticket.Handle();
        sqlite3_reset(t);
        sqlite3_bind_int64(t, 1, hit.ticketid);
        const int found = sqlite3_step(t);
        // The database is read in the same snapshot as the generation that matched the index, so
        // a ticket missing here means the index is not what it claims to be.
        if (found != SQLITE_ROW) return found == SQLITE_DONE ? Query::Damaged : Query::Failed;
        hit.displayid = dvx::String::FromUtf8(ColumnUtf8(t, 0));
        hit.subject = dvx::String::FromUtf8(ColumnUtf8(t, 1));
        hits.push_back(std::move(hit));
    }
    return Query::Done;
}

}  // namespace

std::string BuildMatchExpression(std::string_view words) {
    std::string expression;
    std::size_t i = 0;
    while (i < words.size()) {
        const char c = words[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '"') {
            const std::size_t end = words.find('"', i + 1);
            std::string_view phrase = words.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            i = end == std::string_view::npos ? words.size() : end + 1;
            const bool prefix = !phrase.empty() && phrase.back() == '*';
            while (!phrase.empty() && phrase.back() == '*') phrase.remove_suffix(1);
            AppendTerm(expression, phrase, prefix || (i < words.size() && words[i] == '*'));
            while (i < words.size() && words[i] == '*') ++i;
        } else {
            std::size_t end = i;
            while (end < words.size() && words[end] != ' ' && words[end] != '\t' && words[end] != '\n' &&
                   words[end] != '\r' && words[end] != '"') {
                ++end;
            }
            std::string_view word = words.substr(i, end - i);
            i = end;
            const bool prefix = word.back() == '*';
            while (!word.empty() && word.back() == '*') word.remove_suffix(1);
            AppendTerm(expression, word, prefix);
        }
    }
    return expression;
}

bool IsSearchIndexCurrent(dvx::SQLite& database, dvx::SQLite& side) {
    dvx::String error;
    return AttachSearchFile(DatabasePathOf(database), side, error) && IsCurrent(database, side);
}

std::int64_t IndexedGenerationOf(dvx::SQLite& side) { return IndexedGeneration(side); }

bool EnsureSearchIndex(dvx::SQLite& database, dvx::SQLite& side, const IndexProgress& progress, bool* rebuilt,
                       dvx::String& error) {
    return AttachSearchFile(DatabasePathOf(database), side, error) &&
           DoRebuild(database, side, Rebuild::IfStale, progress, rebuilt, error);
}

bool RebuildSearchIndex(dvx::SQLite& database, dvx::SQLite& side, const IndexProgress& progress, dvx::String& error) {
    return AttachSearchFile(DatabasePathOf(database), side, error) &&
           DoRebuild(database, side, Rebuild::Always, progress, nullptr, error);
}

bool SearchTickets(dvx::SQLite& database, dvx::SQLite& side, std::string_view words, int limit,
                   const SearchMarkers& markers, const IndexProgress& progress, std::vector<SearchHit>& hits,
                   dvx::String& error) {
    hits.clear();
    const std::string expression = BuildMatchExpression(words);
    if (expression.empty()) return error = u"There is nothing to search for.", false;
    if (!AttachSearchFile(DatabasePathOf(database), side, error)) return false;
    // A search reads much of the index; mapped pages save a copy of each. Only a hint.
    Run(side, "PRAGMA search.mmap_size = 268435456");
    Rebuild when = Rebuild::IfStale;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!DoRebuild(database, side, when, progress, nullptr, error)) return false;
        // Each file read as of one moment: a rebuild that commits meanwhile is not seen half.
        ReadSnapshot tickets(database);
        if (!tickets.Active()) return error = ErrorOf(database, u"The tickets could not be read."), false;
        ReadSnapshot index(side);
        if (!index.Active()) return error = ErrorOf(side, u"The search failed."), false;
        // A download may have committed since the index was brought up to date.
        if (!IsCurrent(database, side)) {
            if (attempt == 0) continue;
            return error = u"The tickets changed during the search; search again.", false;
        }
        switch (RunSearch(database, side, expression, limit, markers, hits)) {
            case Query::Done: return true;
            case Query::Failed: return error = ErrorOf(side, u"The search failed."), false;
            case Query::Damaged: when = Rebuild::Always; break;
        }
    }
    hits.clear();
    return error = ErrorOf(side, u"The search index could not be repaired."), false;
}

}  // namespace DorvexMobile
