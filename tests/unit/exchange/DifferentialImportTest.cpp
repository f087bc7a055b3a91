#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ExchangeFixture.h"
#include "core/Base64.h"
#include "store/LogCheckpoint.h"
#include "store/PropertyChange.h"
#include "store/SQLite.h"
#include "store/SearchIndex.h"
#include "store/SideFile.h"
#include "store/TicketDigests.h"
#include "store/TicketQueries.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

std::string Entry(const std::string& value) { return "<entry><![CDATA[" + value + "]]></entry>"; }

std::string Record(const char* name, const std::vector<std::string>& values) {
    std::string xml = std::string("<") + name + ">";
    for (const auto& v : values) xml += Entry(v);
    return xml + "</" + name + ">";
}

// A ticket whose status and subject vary, with posts, one note and one billing entry.
std::string Ticket(int id, const std::string& subject, std::vector<int> posts, int status = 3) {
    std::vector<std::string> values = {std::to_string(id), "T-" + std::to_string(id), "0", "2",
                                       std::to_string(status), "4", "5", "6", "7", "Ann", "a@x", "Bo", subject,
                                       // the same creation time for all, so that the list sorts them alike
                                       "1000", "Jan 1", "1001", "1002", "8", "9", "1003", "10", "10.0.0.1", "1", "1",
                                       "0", "0", "0", "11", "1004", "client", "0", "1", "0", "1", "555"};
    std::string xml = "<ticket>";
    for (const auto& v : values) xml += Entry(v);
    for (int post : posts)
        xml += Record("post", {std::to_string(post), "2000", "Feb 2", "Cy", "c@x", "0", "0", "-1", "0", "staff", "1",
                               "7", "post " + std::to_string(post) + " of " + subject});
    xml += Record("note", {std::to_string(id * 100), "3000", "Di", "note of " + subject, "ticket"});
    xml += Record("billing", {std::to_string(id * 1000), "4000", "Ed", "30", "15", "bill of " + subject});
    return xml + "</ticket>";
}

std::string Answer(const std::vector<std::string>& tickets) {
    std::string xml = "<kayako><ticketcount><![CDATA[" + std::to_string(tickets.size()) + "]]></ticketcount>";
    for (const auto& t : tickets) xml += t;
    return xml + "</kayako>";
}

// Everything a list or page can show: the tickets in their row order (which decides between
// tickets that sort alike), each ticket's rows in theirs, and the pending tables.
Rows Dump(const std::function<Rows(const std::string&)>& query) {
    Rows all;
    const char* queries[] = {
        "SELECT 'tickets', rowid, * FROM tickets ORDER BY rowid",
        "SELECT 'ticketposts', * FROM ticketposts ORDER BY ticketid, rowid",
        "SELECT 'notes', * FROM notes ORDER BY ticketid, rowid",
        "SELECT 'billing', * FROM billing ORDER BY ticketid, rowid",
        "SELECT 'replies', * FROM replies ORDER BY rowid",
        "SELECT 'newnotes', * FROM newnotes ORDER BY rowid",
        "SELECT 'billable', * FROM billable ORDER BY rowid",
        "SELECT 'propchanges', * FROM propchanges ORDER BY rowid",
        "SELECT 'forward', * FROM forward ORDER BY rowid",
        "SELECT 'deletes', * FROM deletes ORDER BY rowid",
    };
    for (const char* sql : queries) {
        for (auto& row : query(sql)) all.push_back(std::move(row));
    }
    return all;
}

class DifferentialImportTest : public ExchangeTest {
public:
    using ExchangeTest::Query;
    bool Import(const std::string& answer) {
        XMLMgrLock mgr;
        return dvx::test::ImportAnswerText(*mgr, answer, status) && status.outcome == kSyncSucceeded;
    }
    std::string SidePath() const { return SideFilePath(dbPath).ToUtf8(); }
    void DropSideFile() const {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(SidePath() + suffix);
    }
    void SetStatus(int ticketid, int value) {
        dvx::SQLite db;
        ASSERT_TRUE(db.Open(dbPath));
        tagPROPCHANGE change;
        change.ticketid = ticketid;
        change.type = PROPERTY_STATUS;
        change.data = value;
        ASSERT_TRUE(ApplyPropertyChange(change, db));
    }
    void WantAttachments(int ticketid) {
        dvx::SQLite db;
        ASSERT_TRUE(db.Open(dbPath));
        ASSERT_TRUE(SetAttachmentWish(db, ticketid, true));
    }
};

// One step of a sync history: a local write, then a download.
struct Step {
    const char* what;
    std::function<void(DifferentialImportTest&)> local;
    std::string answer;
};

TEST_F(DifferentialImportTest, GivesTheTablesAFullRewriteGives) {
    const std::string t1 = Ticket(1, "one", {10, 11}), t2 = Ticket(2, "two", {20}), t3 = Ticket(3, "three", {30, 31, 32});
    const std::vector<Step> history = {
        {"first download", nullptr, Answer({t1, t2, t3})},
        {"nothing changed", nullptr, Answer({t1, t2, t3})},
        {"one ticket gains a post, one appears in front, one goes", nullptr,
         Answer({Ticket(4, "four", {40}), t1, Ticket(2, "two", {20, 21}), })},
        {"a local status change, then the server's old chunk again",
         [](DifferentialImportTest& test) { test.SetStatus(1, 9); }, Answer({Ticket(4, "four", {40}), t1, Ticket(2, "two", {20, 21})})},
        {"an attachment wish, then the same chunk again", [](DifferentialImportTest& test) { test.WantAttachments(4); },
         Answer({Ticket(4, "four", {40}), t1, Ticket(2, "two", {20, 21})})},
        {"the order changes", nullptr, Answer({Ticket(2, "two", {20, 21}), t1, Ticket(4, "four", {40})})},
        {"a post moves to a ticket written before the one that held it", nullptr,
         Answer({Ticket(1, "one", {10, 11, 21}), Ticket(2, "two", {20}), Ticket(4, "four", {40})})},
        {"the same ticket twice", nullptr, Answer({t1, t1, Ticket(4, "four", {40})})},
        {"back to normal", nullptr, Answer({t1, t2, t3})},
        {"rows no download wrote", [](DifferentialImportTest& test) {
             test.Query("INSERT INTO tickets (ticketid) VALUES (-77); INSERT INTO notes (ticketid) VALUES (3)");
         }, Answer({t1, t2, t3})},
        {"a malformed row stays out either way", nullptr,
         Answer({t1, "<ticket>" + Entry("5") + Record("post", {"50", "x"}) + "</ticket>", t3})},
        {"the same again", nullptr, Answer({t1, "<ticket>" + Entry("5") + Record("post", {"50", "x"}) + "</ticket>", t3})},
        {"nothing at all", nullptr, Answer({})},
    };
    // Each step with the footprints kept, then from the start with the side file gone before
    // every download, which forces full rewrites.
    std::vector<Rows> differential;
    for (const Step& step : history) {
        if (step.local) step.local(*this);
        ASSERT_TRUE(Import(step.answer)) << step.what << ": " << status.Describe().ToUtf8();
        differential.push_back(Dump([&](const std::string& sql) { return Query(sql); }));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dbPath.ToUtf8() + suffix);
    ASSERT_TRUE(CreateSchema(dbPath));
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].local) history[i].local(*this);
        DropSideFile();
        ASSERT_TRUE(Import(history[i].answer)) << history[i].what;
        EXPECT_EQ(Dump([&](const std::string& sql) { return Query(sql); }), differential[i]) << history[i].what;
    }
}

TEST_F(DifferentialImportTest, KeepsTheRowsOfUnchangedTicketsAndRewritesTheOthers) {
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})})));
    // Marks no download would write: kept rows keep them.
    Query("UPDATE ticketposts SET contents = 'kept' WHERE ticketpostid IN (10, 20)");
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two!", {20})})));
    EXPECT_EQ(Column("SELECT contents FROM ticketposts ORDER BY ticketpostid"),
              (std::vector<std::string>{"kept", "post 20 of two!"}));
}

// A key collision turns the rest of a download into a full rewrite, and the ticket that collided
// is written again; it is still read once: its attachments written once, its problems listed once.
TEST_F(DifferentialImportTest, TheTicketThatCollidesIsImportedOnce) {
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})})));
    const auto attachment = [](const std::string& name, const std::string& md5, std::size_t size) {
        const std::string data = "attached";
        const std::string z = dvx::test::Deflate(data);
        const std::string contents =
            dvx::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(z.data()), z.size())).ToUtf8();
        return "<attachment><filename><![CDATA[" + name + "]]></filename><md5><![CDATA[" + md5 +
               "]]></md5><filesize><![CDATA[" + std::to_string(size) + "]]></filesize><contents><![CDATA[" +
               contents + "]]></contents></attachment>";
    };
    // Ticket 1 now holds post 20, which the rows kept of ticket 2 still hold when it is written.
    std::string first = Ticket(1, "one", {10, 20});
    first.insert(first.size() - std::string("</ticket>").size(),
                 attachment("empty.txt", "", 0) + attachment("note.txt", std::string(32, '0'), 8) +
                     Record("billing", {"1001", "4000", "Ed", "half an hour", "15", "b"}));
    ASSERT_TRUE(Import(Answer({first, Ticket(2, "two", {})}))) << status.Describe().ToUtf8();

    EXPECT_EQ(Query("SELECT ticketid, ticketpostid FROM ticketposts ORDER BY ticketpostid"), (Rows{{"1", "10"}, {"1", "20"}}));
    std::vector<std::string> listed;
    for (const tagSYNCERROR& e : Errors()) listed.push_back(e.ticketdisplayid.ToUtf8() + ": " + e.message.ToUtf8());
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "T-1: File 'empty.txt' has zero size; ignoring.",
                          "T-1: The contents of file 'note.txt' were corrupted in transfer; MD5 checksum failed!",
                          "T-1: The billing entry 1001 was not stored: its timespent 'half an hour' is not a number.",
                      }));
}

// A ticket whose attachments came is read whenever its text comes again, though nothing in it
// changed: its files are written afresh each time (here the one that cannot be decoded is listed each time).
TEST_F(DifferentialImportTest, ATicketWithAttachmentsIsReadEachTime) {
    std::string withAttachment = Ticket(3, "three", {30});
    withAttachment.insert(withAttachment.size() - std::string("</ticket>").size(),
                          "<attachment><filename><![CDATA[empty.txt]]></filename><md5><![CDATA[]]></md5>"
                          "<filesize><![CDATA[0]]></filesize><contents><![CDATA[]]></contents></attachment>");
    for (const char* subject : {"one", "one, changed"}) {
        PushResultsLock()->Clear();
        ASSERT_TRUE(Import(Answer({Ticket(1, subject, {10}), withAttachment}))) << subject;
        std::vector<std::string> listed;
        for (const tagSYNCERROR& e : Errors()) listed.push_back(e.ticketdisplayid.ToUtf8() + ": " + e.message.ToUtf8());
        EXPECT_EQ(listed, std::vector<std::string>{"T-3: Failed to Base64-decode data for file 'empty.txt'."}) << subject;
    }
}

// The generation tells the search index whether it is stale: a download that changed nothing
// keeps it, so nothing is rebuilt; any other download changes it.
TEST_F(DifferentialImportTest, OnlyADownloadThatChangedRowsStartsANewGeneration) {
    const auto generation = [&] { return Column("PRAGMA user_version").at(0); };
    const std::string first = Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})});
    const struct {
        const char* what;
        std::string answer;
        bool changes;
    } downloads[] = {
        {"the first", first, true},
        {"the same again", first, false},
        {"one subject changed", Answer({Ticket(1, "one", {10}), Ticket(2, "two!", {20})}), true},
        {"a ticket gone", Answer({Ticket(1, "one", {10})}), true},
        {"the order changed", Answer({Ticket(2, "two", {20}), Ticket(1, "one", {10})}), true},
        {"the same again", Answer({Ticket(2, "two", {20}), Ticket(1, "one", {10})}), false},
    };
    for (const auto& d : downloads) {
        const std::string before = generation();
        ASSERT_TRUE(Import(d.answer)) << d.what;
        EXPECT_EQ(generation() != before, d.changes) << d.what;
    }
}

TEST_F(DifferentialImportTest, AStaleOrMissingSideFileMeansAFullRewrite) {
    const std::string first = Answer({Ticket(1, "one", {10})});
    const std::string second = Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})});
    const auto tamperAndImport = [&](const std::string& answer) {
        Query("UPDATE ticketposts SET contents = 'stale' WHERE ticketpostid = 10");
        ASSERT_TRUE(Import(answer));
        EXPECT_EQ(Column("SELECT contents FROM ticketposts WHERE ticketpostid = 10"),
                  std::vector<std::string>{"post 10 of one"});
    };
    ASSERT_TRUE(Import(first));
    fs::copy_file(SidePath(), SidePath() + ".kept");
    ASSERT_TRUE(Import(second));
    // A crash between the database's commit and the side file's: the side file of the download
    // before, with its generation.
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(SidePath() + suffix);
    fs::copy_file(SidePath() + ".kept", SidePath(), fs::copy_options::overwrite_existing);
    tamperAndImport(second);
    DropSideFile();
    tamperAndImport(second);
    std::ofstream(SidePath(), std::ios::trunc) << "not a database at all, but long enough to be read as a header";
    tamperAndImport(second);
}

// Whether an import told of reading a ticket.
bool ReadATicket(const RecordingSink& sink) {
    return std::any_of(sink.texts.begin(), sink.texts.end(),
                       [](const std::string& text) { return text.rfind("Parsing Tickets (", 0) == 0; });
}

// The answer the tables already hold costs its digest: no ticket is read and nothing is committed.
// Anything that makes the rows differ from it, or leaves them not wholly its own, has it read.
TEST_F(DifferentialImportTest, TheAnswerTheTablesHoldIsPassedOverWhole) {
    const std::string first = Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})});
    const std::string malformed = Answer({Ticket(1, "one", {10}), "<ticket>" + Entry("5") + Record("post", {"50"}) + "</ticket>"});
    std::string withAttachment = Ticket(3, "three", {30});
    withAttachment.insert(withAttachment.size() - std::string("</ticket>").size(),
                          "<attachment><filename><![CDATA[empty.txt]]></filename><md5><![CDATA[]]></md5>"
                          "<filesize><![CDATA[0]]></filesize><contents><![CDATA[]]></contents></attachment>");
    const struct {
        const char* what;
        std::string before;  // imported first, then imported again after the local step
        std::function<void(DifferentialImportTest&)> local;
        std::string again;
        bool passedOver;
    } cases[] = {
        {"the same answer", first, nullptr, first, true},
        {"another answer", first, nullptr, Answer({Ticket(1, "one", {10}), Ticket(2, "two!", {20})}), false},
        {"a local status change", first, [](DifferentialImportTest& t) { t.SetStatus(1, 9); }, first, false},
        {"an attachment wish", first, [](DifferentialImportTest& t) { t.WantAttachments(2); }, first, false},
        {"rows no download wrote", first,
         [](DifferentialImportTest& t) { t.Query("INSERT INTO notes (ticketid) VALUES (1)"); }, first, false},
        {"the side file gone", first, [](DifferentialImportTest& t) { t.DropSideFile(); }, first, false},
        {"another generation", first, [](DifferentialImportTest& t) { t.Query("PRAGMA user_version = 12345"); }, first,
         false},
        {"a row left out, listed again", malformed, nullptr, malformed, false},
        {"attachments, written again", Answer({withAttachment}), nullptr, Answer({withAttachment}), false},
    };
    for (const auto& c : cases) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dbPath.ToUtf8() + suffix);
        DropSideFile();
        ASSERT_TRUE(CreateSchema(dbPath));
        ASSERT_TRUE(Import(c.before)) << c.what;
        if (c.local) c.local(*this);
        const Rows before = Dump([&](const std::string& sql) { return Query(sql); });
        // Another connection sees the file's data version move with every commit but its own.
        sqlite3* watch = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.ToUtf8().c_str(), &watch), SQLITE_OK);
        const auto dataVersion = [&] {
            std::string version;
            sqlite3_exec(watch, "PRAGMA data_version",
                         [](void* out, int, char** values, char**) { return *static_cast<std::string*>(out) = values[0], 0; },
                         &version, nullptr);
            return version;
        };
        const std::string versionBefore = dataVersion();
        RecordingSink sink;
        XMLMgrLock mgr;
        ASSERT_TRUE(dvx::test::ImportAnswerText(*mgr, c.again, status, nullptr, &sink)) << c.what;
        EXPECT_EQ(!ReadATicket(sink), c.passedOver) << c.what;
        if (c.passedOver) {
            EXPECT_EQ(dataVersion(), versionBefore) << c.what << ": something was committed";
            EXPECT_EQ(Dump([&](const std::string& sql) { return Query(sql); }), before) << c.what;
        }
        sqlite3_close(watch);
    }
}

// Every entry of the search index and the digest it was made from.
Rows SearchIndexDump(dvx::SQLite& side) {
    Rows rows;
    for (const char* sql : {"SELECT rowid, subject, displayid, names, emails, body FROM search.search_index ORDER BY rowid",
                            "SELECT ticketid, digest FROM search.search_digest ORDER BY ticketid"}) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(side.Handle(), sql, -1, &s, nullptr), SQLITE_OK) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                row.push_back(text ? text : "NULL");
            }
        }
        sqlite3_finalize(s);
    }
    return rows;
}

// A compressed answer is known by the digest of its compressed body, checked before any of it is
// inflated; the same text framed another way is another answer, and is read.
TEST_F(DifferentialImportTest, AnAnswerIsKnownByTheDigestOfItsBodyAsSent) {
    const std::string text = Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})});
    const struct {
        const char* what;
        std::string framed;
        bool passedOver;
    } downloads[] = {
        {"compressed, first", dvx::test::FrameCompressed(text), false},
        {"compressed, again", dvx::test::FrameCompressed(text), true},
        {"plain, same text", dvx::test::FramePlain(text), false},
        {"plain, again", dvx::test::FramePlain(text), true},
    };
    for (const auto& d : downloads) {
        AnswerStream answer;
        dvx::SilentHost host;
        RequestResult result;
        answer.Open(dvx::test::Received(d.framed), nullptr, nullptr, host, result);
        ASSERT_EQ(result.status, 0) << d.what;
        EXPECT_FALSE(answer.BodyDigest().empty()) << d.what;
        RecordingSink sink;
        XMLMgrLock mgr;
        ASSERT_TRUE(mgr->ImportTickets(answer, status, nullptr, &sink)) << d.what;
        EXPECT_EQ(!ReadATicket(sink), d.passedOver) << d.what;
    }
}

// After a download that rewrote a few tickets, the search index gets new entries for those alone,
// read from where the download wrote their rows, without a pass over the desk; it then holds
// exactly what an index written anew from every table holds, and so does one written anew from
// where the download wrote each ticket. Downloads that leave no record of what they changed
// (a full rewrite, rows that collided, a ticket written twice) bring it up to date the long way.
TEST_F(DifferentialImportTest, TheSearchIndexFollowsTheTicketsADownloadChanged) {
    const std::string t1 = Ticket(1, "one", {10, 11}), t2 = Ticket(2, "two", {20}), t3 = Ticket(3, "three", {30, 31, 32});
    const struct {
        const char* what;
        std::function<void(DifferentialImportTest&)> local;
        std::string answer;
        bool changedOnly;  // the index is brought up to date from the download's changes alone
    } history[] = {
        {"first download", nullptr, Answer({t1, t2, t3}), false},
        {"a subject and a post changed", nullptr, Answer({Ticket(1, "one!", {10, 11}), t2, Ticket(3, "three", {30, 33})}),
         true},
        {"a ticket new, one gone", nullptr, Answer({Ticket(1, "one!", {10, 11}), Ticket(4, "four", {40}), t2}), true},
        {"a local status change, then the server's chunk again", [](DifferentialImportTest& t) { t.SetStatus(2, 9); },
         Answer({Ticket(1, "one!", {10, 11}), Ticket(4, "four", {40}), t2}), true},
        {"only the order changed", nullptr, Answer({t2, Ticket(4, "four", {40}), Ticket(1, "one!", {10, 11})}), true},
        {"a post moves to a ticket written after the one that held it", nullptr,
         Answer({Ticket(4, "four", {40}), Ticket(1, "one!", {10}), Ticket(2, "two", {20, 11})}), true},
        {"a post moves to a ticket written before the one that held it (rows collide)", nullptr,
         Answer({Ticket(1, "one!", {10, 11}), Ticket(4, "four", {40}), Ticket(2, "two", {20})}), false},
        {"the same ticket twice", nullptr, Answer({t1, t1, t2}), false},
        {"back to normal", nullptr, Answer({t1, t2, t3}), false},
        {"rows no download wrote", [](DifferentialImportTest& t) { t.Query("INSERT INTO notes (ticketid, contents) VALUES (3, 'stray')"); },
         Answer({t1, t2, Ticket(3, "three?", {30, 31, 32})}), false},
        {"nothing at all", nullptr, Answer({}), true},
    };
    for (const auto& step : history) {
        if (step.local) step.local(*this);
        ASSERT_TRUE(Import(step.answer)) << step.what << ": " << status.Describe().ToUtf8();
        dvx::SQLite database, side;
        ASSERT_TRUE(database.Open(dbPath));
        ASSERT_TRUE(OpenSideFile(dbPath, side));
        int progressCalls = 0;
        dvx::String error;
        ASSERT_TRUE(EnsureSearchIndex(database, side, [&](int, int) { ++progressCalls; }, nullptr, error))
            << step.what << ": " << error.ToUtf8();
        EXPECT_EQ(progressCalls == 0, step.changedOnly) << step.what;
        const Rows updated = SearchIndexDump(side);
        ASSERT_TRUE(RebuildSearchIndex(database, side, nullptr, error)) << error.ToUtf8();
        const Rows fromFootprints = SearchIndexDump(side);
        // Written anew from every table sorted by ticket: the footprints hidden for the while.
        ASSERT_EQ(sqlite3_exec(side.Handle(), "UPDATE import_state SET generation = -generation", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(RebuildSearchIndex(database, side, nullptr, error)) << error.ToUtf8();
        ASSERT_EQ(sqlite3_exec(side.Handle(), "UPDATE import_state SET generation = -generation", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const Rows sorted = SearchIndexDump(side);
        EXPECT_EQ(updated, sorted) << step.what;
        EXPECT_EQ(fromFootprints, sorted) << step.what;
    }
}

// A crash between the database's commit and the side file's leaves the record of the download
// before: the index is brought up to date the long way, never from a record of another step.
TEST_F(DifferentialImportTest, AnIndexOutlivingAnInterruptedRecordIsUpdatedTheLongWay) {
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})})));
    dvx::String error;
    {
        dvx::SQLite database, side;
        ASSERT_TRUE(database.Open(dbPath) && OpenSideFile(dbPath, side));
        ASSERT_TRUE(EnsureSearchIndex(database, side, nullptr, nullptr, error)) << error.ToUtf8();
    }
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two!", {20})})));
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(SidePath() + suffix);
    fs::copy_file(SidePath(), SidePath() + ".kept");
    ASSERT_TRUE(Import(Answer({Ticket(1, "one?", {10}), Ticket(2, "two!", {20})})));
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(SidePath() + suffix);
    fs::copy_file(SidePath() + ".kept", SidePath(), fs::copy_options::overwrite_existing);

    dvx::SQLite database, side;
    ASSERT_TRUE(database.Open(dbPath) && OpenSideFile(dbPath, side));
    int progressCalls = 0;
    ASSERT_TRUE(EnsureSearchIndex(database, side, [&](int, int) { ++progressCalls; }, nullptr, error)) << error.ToUtf8();
    EXPECT_GT(progressCalls, 0);
    const Rows updated = SearchIndexDump(side);
    ASSERT_TRUE(RebuildSearchIndex(database, side, nullptr, error)) << error.ToUtf8();
    EXPECT_EQ(updated, SearchIndexDump(side));
}

// A local write recorded after a download read the footprints, but before it wrote them back,
// must not be overwritten by that write-back.
TEST_F(DifferentialImportTest, ALocalWriteDuringADownloadIsNotLost) {
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})})));
    std::int64_t generation = 0;
    {
        dvx::SQLite db;
        ASSERT_TRUE(db.Open(dbPath));
        generation = ReadImportGeneration(db);
    }
    KnownTickets known;
    ASSERT_TRUE(LoadTicketDigests(dbPath, generation, known));
    ASSERT_EQ(known.tickets.size(), 2u);
    ASSERT_TRUE(known.tickets[0].digest);
    {
        dvx::SQLite db;
        ASSERT_TRUE(db.Open(dbPath));
        ASSERT_TRUE(ForgetTicketDigest(db, 1));
    }
    ASSERT_TRUE(SaveTicketDigests(dbPath, generation, known.tickets, known.forgetMark));
    KnownTickets after;
    ASSERT_TRUE(LoadTicketDigests(dbPath, generation, after));
    ASSERT_EQ(after.tickets.size(), 2u);
    EXPECT_FALSE(after.tickets[0].digest) << "ticket 1 was written locally";
    EXPECT_TRUE(after.tickets[1].digest);
    EXPECT_FALSE(LoadTicketDigests(dbPath, generation + 1, after)) << "another generation is never trusted";
}

// What the database file holds without its write-ahead log: a copy of the file alone.
std::vector<std::string> TicketsInTheFileAlone(const dvx::String& database) {
    const fs::path copy = fs::path(database.ToUtf8()).parent_path() / "alone.db";
    fs::remove(copy);
    fs::copy_file(database.ToUtf8(), copy);
    std::vector<std::string> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK) {
        sqlite3_exec(db, "SELECT ticketid FROM tickets ORDER BY ticketid",
                     [](void* out, int, char** values, char**) {
                         static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                         return 0;
                     },
                     &ids, nullptr);
    }
    sqlite3_close(db);
    fs::remove(copy);
    return ids;
}

// A later download's pages go into the database after the user has the result, not on the way
// to it; until then every reader finds them in the log. The first one, into empty tables, is
// written into the file straight away, and leaves the file in the log's keeping again.
TEST_F(DifferentialImportTest, ADownloadIsCopiedIntoTheDatabaseAfterItsCommit) {
    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})})));
    EXPECT_EQ(TicketsInTheFileAlone(dbPath), (std::vector<std::string>{"1", "2"})) << "the first download";
    EXPECT_EQ(Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    ASSERT_TRUE(Import(Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20}), Ticket(3, "three", {30})})));
    EXPECT_EQ(TicketsInTheFileAlone(dbPath), (std::vector<std::string>{"1", "2"})) << "the commit copied the log";
    // A reader of its own keeps the log in use, as the window's connections do.
    dvx::SQLite reader;
    ASSERT_TRUE(reader.Open(dbPath));
    EXPECT_EQ(Column("SELECT ticketid FROM tickets ORDER BY ticketid"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(TicketsInTheFileAlone(dbPath), (std::vector<std::string>{"1", "2"}));
    ASSERT_TRUE(CheckpointLog(dbPath));
    EXPECT_EQ(TicketsInTheFileAlone(dbPath), (std::vector<std::string>{"1", "2", "3"}));
}

// A process that ends right after its download's commit, before any checkpoint, loses nothing.
TEST_F(DifferentialImportTest, ADownloadSurvivesItsProcessEndingBeforeTheCheckpoint) {
    const std::string answer = Answer({Ticket(1, "one", {10}), Ticket(2, "two", {20})});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(Import(answer) ? 0 : 1);  // no destructor runs, no connection closes
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Column("SELECT ticketid FROM tickets ORDER BY ticketid"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column("SELECT count(*) FROM ticketposts"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace DorvexMobile::test
