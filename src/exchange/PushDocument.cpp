// The push document (every pending change) and the fetch document (download options).
#include <sys/stat.h>

#include <new>
#include <string>

#include "core/Exception.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "exchange/DocumentWriter.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/ChangeRecords.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "store/SentChangeRemoval.h"
#include "store/Schema.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

// Source name recorded with every failure of the document builders.
constexpr const char* kSource = "DMXML";

// Thrown by Fail after the status is set; Guarded swallows it so the status stays as recorded.
struct Failed {};

class DocumentBuilder {
public:
    // The builder keeps references to what it is given, so each must outlive it; withheld is
    // consulted only through Section.
    DocumentBuilder(XMLMgr& mgr, SyncStatus& status, XMLEventSink* sink, const dvx::Event* cancel,
                    const std::vector<PendingChange>& withheld = {})
        : mgr_(mgr), status_(status), sink_(sink), cancel_(cancel), withheld_(withheld) {}

    // Grows as sections are written; BuildPushDocument moves it to the caller only after the
    // closing tag.
    dvx::RequestBody document;
    // A copy of each change written into the document, in writing order; withheld rows and
    // nameless properties are absent.
    std::vector<PendingChange> sent;

    // Never returns: the status is set here, then Failed unwinds the whole build.
    [[noreturn]] void Fail(int line, std::uint32_t code, const dvx::String& title, const dvx::String& detail) {
        status_.SetFailed(kSource, line, code, title, detail);
        throw Failed{};
    }

    // Runs "SELECT * FROM <table><where>" and hands each row to write.
    template <typename Write>
    void ForEachRow(dvx::SQLite& db, int tableNumber, const char16_t* where, Write write) {
        const TableInfo* table = FindTable(tableNumber);
        // An unknown table number fails with an empty detail.
        if (!table) Fail(__LINE__, dvx::E_FAIL, u"Unknown data type encountered", u"");
        dvx::String sql;
        // where follows the table name directly, so it must start with a space: " WHERE
        // wantatt='1'" gives "SELECT * FROM <name> WHERE wantatt='1'".
        sql.Format(u"SELECT * FROM %s%s", table->name, where);
        dvx::SQLiteStatement statement;
        if (db.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) QueryFailed(db, __LINE__);
        // Another connection's write lock ends the document as a failure, never as a spin.
        bool failed = false;
        while (statement.NextRow(failed)) write(statement);
        // Rows written before a failure stay in document; the push build then never hands it over.
        if (failed) QueryFailed(db, __LINE__);
    }

    // Each case writes one element per row and records the row in sent; every case returns.
    void Section(dvx::SQLite& db, int tableNumber) {
        switch (tableNumber) {
            case TABLE_DELETES: return Rows<tagDELETE>(db, tableNumber, [&](const tagDELETE& r) {
                OpenTag(document, "delete");
                NumberElement(document, "ticketid", r.ticketid);
                CloseTag(document, "delete");
                Sent(r);
            });
            case TABLE_REPLIES: return Rows<tagREPLY>(db, tableNumber, [&](const tagREPLY& r) {
                OpenTag(document, "reply");
                NumberElement(document, "ticketid", r.ticketid);
                TextElement(document, "contents", r.contents.View(), true);
                // Both attachment paths are tried; an empty one adds nothing.
                Attachment(r.filename);
                Attachment(r.hw_filename);
                CloseTag(document, "reply");
                Sent(r);
            });
            case TABLE_NEWNOTES: return Rows<tagNEWNOTE>(db, tableNumber, [&](const tagNEWNOTE& r) {
                OpenTag(document, "note");
                NumberElement(document, "ticketid", r.ticketid);
                // Type 1 is sent as "user" and every other value as "ticket".
                TextElement(document, "type", r.type == 1 ? u"user" : u"ticket", true);
                TextElement(document, "contents", r.contents.View(), true);
                CloseTag(document, "note");
                Sent(r);
            });
            case TABLE_BILLABLE: return Rows<tagBILLABLE>(db, tableNumber, [&](const tagBILLABLE& r) {
                OpenTag(document, "billing");
                NumberElement(document, "ticketid", r.ticketid);
                NumberElement(document, "billingid", r.billingid);
                NumberElement(document, "workerid", r.workerid);
                NumberElement(document, "timespent", r.timespent);
                NumberElement(document, "timebillable", r.timebillable);
                TextElement(document, "notes", r.notes.View(), true);
                CloseTag(document, "billing");
                Sent(r);
            });
            case TABLE_PROPCHANGES: return Rows<tagPROPCHANGE>(db, tableNumber, [&](const tagPROPCHANGE& r) {
                // A property without a name cannot be told to the server; it stays queued.
                const char16_t* name = PropertyName(r.type);
                if (!name) return;
                OpenTag(document, "propchange");
                NumberElement(document, "ticketid", r.ticketid);
                TextElement(document, "type", name, true);
                NumberElement(document, "data", r.data);
                CloseTag(document, "propchange");
                Sent(r);
            });
            case TABLE_FORWARD: return Rows<tagFORWARD>(db, tableNumber, [&](const tagFORWARD& r) {
                OpenTag(document, "forward");
                NumberElement(document, "ticketid", r.ticketid);
                TextElement(document, "fwdto", r.fwdto.View(), true);
                TextElement(document, "contents", r.contents.View(), true);
                // The flag goes out unencoded as "1" or "0", ASCII digits that need no form
                // encoding.
                TextElement(document, "quote", r.quote ? u"1" : u"0", false);
                CloseTag(document, "forward");
                Sent(r);
            });
            // A number outside the six sections fails the build.
            default: Fail(__LINE__, dvx::E_FAIL, u"Unknown data type encountered", u"");
        }
    }

private:
    template <typename Record>
    void Sent(const Record& record) {
        // Stores a copy of the record as the matching alternative of PendingChange.
        sent.emplace_back(std::in_place_type<Record>, record);
    }

    [[noreturn]] void QueryFailed(dvx::SQLite& db, int line) {
        // The detail is the database's own error text and the code its error code.
        Fail(line, static_cast<std::uint32_t>(db.ErrorCode()), u"Failed to query database", db.ErrorText());
    }

    template <typename Record, typename Write>
    void Rows(dvx::SQLite& db, int tableNumber, Write write) {
        // An empty where reads every row of the table; ReadPendingRow fills the record from the
        // row's columns.
        ForEachRow(db, tableNumber, u"", [&](const dvx::SQLiteStatement& statement) {
            Record record;
            ReadPendingRow(statement, record);
            // A withheld row is neither written nor added to sent.
            if (!Withheld(record)) write(record);
        });
    }

    template <typename Record>
    bool Withheld(const Record& record) const {
        // Wraps the record as a PendingChange and compares it with each held change through
        // SameChange, so each row scans the whole withheld list.
        const PendingChange change(std::in_place_type<Record>, record);
        for (const PendingChange& held : withheld_)
            if (SameChange(held, change)) return true;
        return false;
    }

    void Attachment(const dvx::String& path) {
        if (path.IsEmpty()) return;
        struct stat info;
        // A missing file is reported as a sync error under kResultReply, but the reply itself is
        // still written and recorded in sent, without that attachment.
        if (::stat(path.ToUtf8().c_str(), &info) != 0) {
            dvx::String message;
            message.Format(u"The file '%s' is inaccessible. It may have been moved or is corrupted.", path);
            AddSyncError(u"n/a", message, kResultReply);
            return;
        }
        // The attachment is written into this document with the builder's sink and cancel event.
        mgr_.WriteAttachment(document, path, sink_, cancel_);
    }

    XMLMgr& mgr_;
    SyncStatus& status_;
    XMLEventSink* sink_;
    const dvx::Event* cancel_;
    const std::vector<PendingChange>& withheld_;
};

template <typename Build>
void Guarded(SyncStatus& status, const char16_t* internalTitle, Build build) {
    try {
        build();
    } catch (const Failed&) {
    } catch (const dvx::Exception& e) {
        status.SetFailed(kSource, e.GetLine(), e.GetCode(), internalTitle, e.GetMessage());
    } catch (const std::bad_alloc&) {
        status.SetFailed(kSource, __LINE__, dvx::E_OUTOFMEMORY, u"Out of memory", u"");
    }
}

}  // namespace

void XMLMgr::BuildPushDocument(dvx::RequestBody& document, SyncStatus& status, XMLEventSink* sink,
                               const dvx::Event* cancel, dvx::Host& host, const std::vector<PendingChange>& withheld) {
    // Both are reset before anything is built, and document is assigned only on success, so a
    // failed build leaves it as that reset left it.
    status = SyncStatus();
    document.Clear();
    DocumentBuilder builder(*this, status, sink, cancel, withheld);
    Guarded(status, u"An internal error occurred", [&] {
        SQLiteTickets db;
        if (!OpenConfigured(db, host)) builder.Fail(__LINE__, dvx::E_FAIL, u"Failed to open the database", u"");
        // What the server accepts is removed afterwards; a database that cannot take that removal
        // would send the same changes again with the next upload.
        if (!CanWrite(db)) {
            // A nonzero error code after CanWrite gives the SQLite error text as detail; zero
            // gives the read-only message.
            const bool locked = db.ErrorCode() != 0;
            builder.Fail(__LINE__, static_cast<std::uint32_t>(db.ErrorCode()), u"Unable to write to the database",
                         locked ? dvx::SqlErrorText(db) : dvx::String(u"The database file is read-only."));
        }
        OpenTag(builder.document, "mobile");
        // Sections are written in this fixed order, each table's rows together.
        for (const int table : {TABLE_DELETES, TABLE_REPLIES, TABLE_NEWNOTES, TABLE_BILLABLE, TABLE_PROPCHANGES,
                                TABLE_FORWARD})
            builder.Section(db, table);
        CloseTag(builder.document, "mobile");
        // The document and sent list are handed over only after every section succeeded, so a
        // failure leaves PushResults as it was.
        document = std::move(builder.document);
        PushResultsLock results;
        // The list is assigned while PushResultsLock is held.
        results->sentChanges = std::move(builder.sent);
    });
}

void XMLMgr::BuildFetchDocument(dvx::String& document, SyncStatus& status, dvx::Host& host) {
    status = SyncStatus();
    // The fetch builder gets no sink, cancel event or withheld changes; it uses only ForEachRow.
    DocumentBuilder builder(*this, status, nullptr, nullptr);
    Guarded(status, u"An internal error occurred", [&] {
        SQLiteTickets db;
        if (!OpenConfigured(db, host)) builder.Fail(__LINE__, dvx::E_FAIL, u"Failed to open the database", u"");
        dvx::RequestBody& text = builder.document;
        OpenTag(text, "mobile");
        OpenTag(text, "options");
        OpenTag(text, "attachments");
        // The maximum attachment size is read from settings each time the document is built.
        NumberElement(text, "maxsize", dvx::Settings::ReadMaxAttachment());
        try {
            // One ticket element per ticket row whose wantatt is '1', carrying the value of column
            // 0.
            builder.ForEachRow(db, TABLE_TICKETS, u" WHERE wantatt='1'", [&](const dvx::SQLiteStatement& row) {
                OpenTag(text, "ticket");
                NumberElement(text, "ticketid", row.ColumnNumber(0));
                CloseTag(text, "ticket");
            });
        } catch (const Failed&) {
            // Without its closing tags: the status says it is not to be sent.
            document.Append(dvx::String::FromUtf8(text.ToString()));
            // Rethrown so Guarded ends the build with the failed status ForEachRow set.
            throw;
        }
        CloseTag(text, "attachments");
        CloseTag(text, "options");
        CloseTag(text, "mobile");
        // Appended rather than assigned: whatever the caller's string already held stays in front.
        document.Append(dvx::String::FromUtf8(text.ToString()));
    });
}

}  // namespace DorvexMobile
