/*
 * Tests building the upload document from the queued-change tables, and the attachment-fetch
 * document, including how building and removing accepted changes behave under SQLite locks. Each
 * test seeds tables through Query, then builds a document under the manager lock with the
 * fixture's status and host. It checks the form-encoded text, often after decoding it with
 * FormDecode, against the expected XML, or checks its size and MD5 against a table. NoWaitVfs
 * makes SQLite's lock waits end at once, so busy errors appear without delay. Push results build
 * up across builds, so tests clear them where that matters.
 */
#include <fstream>
#include <string>

#include "ExchangeFixture.h"
#include "exchange/AcceptedChanges.h"
#include "exchange/PushResults.h"
#include "core/MD5.h"
#include "core/Settings.h"

namespace DorvexMobile::test {
namespace {

// What the server holds after one ordinary form decoding of the field.
std::string FormDecode(std::u16string_view encoded) {
    // Turns '+' into a blank and each %XY into one byte; for example, "%3C" becomes '<'. The
    // result stays as UTF-8 bytes, so multi-byte characters compare directly with UTF-8 literals.
    const std::string text = dvx::ToUtf8(encoded);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += text[i];
    }
    return out;
}

class PushDocumentTest : public ExchangeTest {
protected:
    // The bytes that would be sent.
    std::string PushBytes(XMLEventSink* sink = nullptr) {
        dvx::RequestBody document;
        XMLMgrLock mgr;
        // The build writes into a RequestBody. ToString gives its bytes for the size and digest
        // checks, and Push converts those bytes from UTF-8 for text comparison.
        mgr->BuildPushDocument(document, status, sink, nullptr, host);
        return document.ToString();
    }
    dvx::String Push(XMLEventSink* sink = nullptr) { return dvx::String::FromUtf8(PushBytes(sink)); }
    dvx::String Fetch() {
        // The fetch build appends to the string it is given, and the prefix shows that it keeps
        // what was already there.
        dvx::String document(u"prefix&xml=");
        XMLMgrLock mgr;
        mgr->BuildFetchDocument(document, status, host);
        return document;
    }
};

TEST_F(PushDocumentTest, EmptyQueueStillMakesADocument) {
    // Even with nothing queued, the document is the encoded empty mobile element.
    EXPECT_EQ(Push(), u"%3Cmobile%3E%3C%2Fmobile%3E");
    EXPECT_EQ(status.outcome, kSyncSucceeded);
}

TEST_F(PushDocumentTest, WorkedExampleByteForByte) {
    Query("INSERT INTO deletes VALUES (17);"
          "INSERT INTO replies VALUES (12, 'Hi there', '', '');"
          "INSERT INTO propchanges VALUES (12, 3, 2);");
    // Every character of free text inside CDATA is percent-encoded ("H" as %48), with a blank as
    // +. Ids and markup have only <, >, /, [ and ] encoded. The propchange row (12, 3, 2) becomes
    // type "status" with data 3.
    EXPECT_EQ(Push(),
              u"%3Cmobile%3E"
              u"%3Cdelete%3E%3Cticketid%3E%3C!%5BCDATA%5B17%5D%5D%3E%3C%2Fticketid%3E%3C%2Fdelete%3E"
              u"%3Creply%3E%3Cticketid%3E%3C!%5BCDATA%5B12%5D%5D%3E%3C%2Fticketid%3E"
              u"%3Ccontents%3E%3C!%5BCDATA%5B%48%69+%74%68%65%72%65%5D%5D%3E%3C%2Fcontents%3E%3C%2Freply%3E"
              u"%3Cpropchange%3E%3Cticketid%3E%3C!%5BCDATA%5B12%5D%5D%3E%3C%2Fticketid%3E"
              u"%3Ctype%3E%3C!%5BCDATA%5B%73%74%61%74%75%73%5D%5D%3E%3C%2Ftype%3E"
              u"%3Cdata%3E%3C!%5BCDATA%5B3%5D%5D%3E%3C%2Fdata%3E%3C%2Fpropchange%3E"
              u"%3C%2Fmobile%3E");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PushDocumentTest, EverySectionInOrderWithItsTexts) {
    Query("INSERT INTO forward VALUES (5, 'a@x.org; b@y.org', 'FYI: it''s done', 1);"
          "INSERT INTO forward VALUES (6, 'c@z.org', '', 0);"
          "INSERT INTO propchanges VALUES (5, 9, 0);"
          "INSERT INTO propchanges VALUES (5, 9, 4);"
          "INSERT INTO billable VALUES (5, 7, 3, 90, 60, 'Travel & \"parts\"');"
          "INSERT INTO newnotes VALUES (5, 'a b', 1);"
          "INSERT INTO newnotes VALUES (6, 'Grüße ]]>', 0);"
          "INSERT INTO replies VALUES (5, '<b>', '/nowhere/file.txt', '');"
          "INSERT INTO deletes VALUES (8);");
    const dvx::String document = Push();
    ASSERT_EQ(status.outcome, kSyncSucceeded) << status.Describe().ToUtf8();
    EXPECT_NE(document.ToUtf8().find("%3Ccontents%3E%3C!%5BCDATA%5B%61+%62%5D%5D%3E"), std::string::npos)
        << "every byte of a text is encoded, a blank as +";
    EXPECT_NE(document.ToUtf8().find("%3Cquote%3E%3C!%5BCDATA%5B1%5D%5D%3E"), std::string::npos) << "quote unencoded";

    const std::string cd = "<![CDATA[";
    const std::string end = "]]>";
    const auto element = [&](const std::string& name, const std::string& value) {
        return "<" + name + ">" + cd + value + end + "</" + name + ">";
    };
    // Sections come out in a fixed order, not insertion order: deletes, replies, notes, billing,
    // propchanges, forwards. Note type 1 becomes "user" and 0 becomes "ticket". A "]]>" in a text
    // is split as "]]]]><![CDATA[>" so the section cannot end early. The propchange with type 4
    // produces nothing.
    const std::string expected =
        "<mobile>"
        "<delete>" + element("ticketid", "8") + "</delete>"
        "<reply>" + element("ticketid", "5") + element("contents", "<b>") + "</reply>"
        "<note>" + element("ticketid", "5") + element("type", "user") + element("contents", "a b") + "</note>"
        "<note>" + element("ticketid", "6") + element("type", "ticket") + element("contents", "Grüße ]]]]><![CDATA[>") + "</note>"
        "<billing>" + element("ticketid", "5") + element("billingid", "7") + element("workerid", "3") +
        element("timespent", "90") + element("timebillable", "60") + element("notes", "Travel & \"parts\"") + "</billing>"
        "<propchange>" + element("ticketid", "5") + element("type", "owner") + element("data", "9") + "</propchange>"
        "<forward>" + element("ticketid", "5") + element("fwdto", "a@x.org; b@y.org") +
        element("contents", "FYI: it's done") + element("quote", "1") + "</forward>"
        "<forward>" + element("ticketid", "6") + element("fwdto", "c@z.org") + element("contents", "") +
        element("quote", "0") + "</forward>"
        "</mobile>";
    EXPECT_EQ(FormDecode(document.View()), expected);

    // The reply whose file cannot be read is still sent, without the file. It records one reply
    // error, whose ticket display id is "n/a".
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ticketdisplayid, u"n/a");
    EXPECT_EQ(errors[0].message, u"The file '/nowhere/file.txt' is inaccessible. It may have been moved or is corrupted.");
    EXPECT_EQ(errors[0].type, kResultReply);
}

TEST_F(PushDocumentTest, FetchDocumentNamesTheTicketsWantingAttachments) {
    const std::u16string prefix = u"prefix&xml=";
    const std::u16string open = u"%3Cmobile%3E%3Coptions%3E%3Cattachments%3E";
    const std::u16string close = u"%3C%2Fattachments%3E%3C%2Foptions%3E%3C%2Fmobile%3E";
    // With no setting written, maxsize is 500000.
    EXPECT_EQ(Fetch().View(), prefix + open + u"%3Cmaxsize%3E%3C!%5BCDATA%5B500000%5D%5D%3E%3C%2Fmaxsize%3E" + close);

    ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kMaxAttachment, 1234));
    Query("INSERT INTO tickets (ticketid, wantatt) VALUES (3, 1), (4, 0), (5, '1');");
    // The written setting replaces the default. Tickets with wantatt 1 or '1' are listed, and the
    // one with 0 is not.
    EXPECT_EQ(FormDecode(Fetch().View()),
              "prefix&xml=<mobile><options><attachments><maxsize><![CDATA[1234]]></maxsize>"
              "<ticket><ticketid><![CDATA[3]]></ticketid></ticket><ticket><ticketid><![CDATA[5]]></ticketid></ticket>"
              "</attachments></options></mobile>");
    EXPECT_EQ(status.outcome, kSyncSucceeded);
}

// A file of the given size whose bytes cover every value, so every Base64 letter and every
// escaped one occur.
dvx::String WriteFile(const std::string& name, std::size_t size) {
    dvx::String path = dvx::DataDirectory();
    path.Append(dvx::String::FromUtf8(name));
    std::string bytes(size, '\0');
    // A linear congruential sequence seeded from the size alone fills the file, taking each byte
    // from the top eight bits of the state. The same size always gives the same bytes, which keeps
    // the digests fixed.
    std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u + 1;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    std::ofstream(path.ToUtf8(), std::ios::binary) << bytes;
    return path;
}

// Digests of the documents these queues made before the document was held in one buffer: the
// bytes sent must not change with how they are held.
TEST_F(PushDocumentTest, DocumentBytesStayTheSameForATableOfQueues) {
    struct Case {
        const char* name;
        std::string sql;  // "$name:size" in a value stands for the path of a written file
        std::size_t size;
        const char* md5;
    };
    // The block edges case uses files one byte under, at and over 10240 bytes. One case pairs a
    // written file with a missing path, to show that the missing file does not stop the rest of
    // the document.
    const Case cases[] = {
        {"empty", "", 27, "486666f0051e1727275a1b0c5b097483"},
        {"texts",
         "INSERT INTO deletes VALUES (8), (9);"
         "INSERT INTO replies VALUES (5, 'Grüße ]]> 😀 <b>&amp;', '', '');"
         "INSERT INTO newnotes VALUES (5, 'a b', 1), (6, '', 0);"
         "INSERT INTO billable VALUES (5, 7, 3, 90, 60, 'Travel & \"parts\"');"
         "INSERT INTO propchanges VALUES (5, 9, 0), (5, 3, 2), (5, 1, 77);"
         "INSERT INTO forward VALUES (5, 'a@x.org; b@y.org', 'FYI: it''s done', 1);",
         1977, "d99465937c45311afb5dead05baa65e8"},
        {"one byte", "INSERT INTO replies VALUES (5, 'see file', '$a.bin:1', '');", 497, "ad05ed8a33f353dc24d5223e7a3068f0"},
        {"block edges",
         "INSERT INTO replies VALUES (5, 'two', '$one block.bin:10240', '$ink.png:10241');"
         "INSERT INTO replies VALUES (6, 'short', '$b.bin:10239', '');",
         44924, "daa65bc6d73a773bb0c913ebeeb708fa"},
        {"several and a missing one",
         "INSERT INTO replies VALUES (5, 'x', '$c.bin:30000', '/nowhere/gone.bin');"
         "INSERT INTO replies VALUES (6, 'y', '', '$d.bin:30001');"
         "INSERT INTO newnotes VALUES (6, 'after', 1);",
         86221, "521e924c07686df5a88b100bafc8e4bd"},
        {"large", "INSERT INTO replies VALUES (7, 'big', '$large.bin:250000', '');", 354666, "52bc49df5851fb5a7a60a254c918dde9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one database, so every queue table is emptied before each case.
        Query("DELETE FROM deletes; DELETE FROM replies; DELETE FROM newnotes; DELETE FROM billable;"
              "DELETE FROM propchanges; DELETE FROM forward;");
        std::string sql = c.sql;
        // Each "$name:size" up to its closing quote is replaced by the path of a freshly written
        // file. For example, '$a.bin:1' becomes the data directory's a.bin, one byte long. The
        // search then resumes at the replaced position.
        for (std::size_t at = sql.find('$'); at != std::string::npos; at = sql.find('$', at)) {
            const std::size_t colon = sql.find(':', at), quote = sql.find('\'', at);
            const dvx::String path =
                WriteFile(sql.substr(at + 1, colon - at - 1), std::stoul(sql.substr(colon + 1, quote - colon - 1)));
            sql.replace(at, quote - at, path.ToUtf8());
        }
        if (!sql.empty()) Query(sql);
        const std::string bytes = PushBytes();
        ASSERT_EQ(status.outcome, kSyncSucceeded) << status.Describe().ToUtf8();
        dvx::String digest;
        ASSERT_TRUE(dvx::MD5::Digest(bytes, digest));
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(digest.ToUtf8(), c.md5);
        // Clears any error a missing file left, so it does not carry into the next case.
        PushResultsLock()->Clear();
    }
}

// Sleeps no time, so a connection's busy timeout runs out at once; registered as the default
// for the lifetime of the object.
class NoWaitVfs {
public:
    // Copies the current default VFS under a new name and swaps in an xSleep that returns at once
    // while reporting the full time as slept. SQLite's busy handler therefore counts its timeout
    // as used up immediately. Registering the copy as the default makes connections opened
    // afterwards use it.
    NoWaitVfs() : base_(sqlite3_vfs_find(nullptr)), vfs_(*base_) {
        vfs_.zName = "dvx-no-wait";
        vfs_.xSleep = [](sqlite3_vfs*, int microseconds) { return microseconds; };
        sqlite3_vfs_register(&vfs_, 1);
    }
    // SQLite keeps the address of vfs_ while it is registered, so the object cannot be copied.
    NoWaitVfs(const NoWaitVfs&) = delete;
    NoWaitVfs& operator=(const NoWaitVfs&) = delete;
    ~NoWaitVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }

private:
    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
};

// A writer whose commit waits for the document's reader holds the lock that keeps every new
// read out; the document must fail rather than take "busy" for a row or wait on it for ever.
TEST_F(PushDocumentTest, WriterHoldingTheLockFailsTheDocumentAndLosesNothing) {
    Query("PRAGMA journal_mode = DELETE");  // a file that keeps a rollback journal, where readers wait
    dvx::String attachment = dvx::DataDirectory();
    attachment.Append(u"reply.txt");
    std::ofstream(attachment.ToUtf8()) << "attached";
    Query("INSERT INTO replies VALUES (5, 'Hi', '" + attachment.ToUtf8() + "', '');"
          "INSERT INTO newnotes VALUES (5, 'note', 1);");

    // Created before the writer opens, so the writer and the connections the build opens use the
    // no-wait VFS.
    NoWaitVfs noWait;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.ToUtf8().c_str(), &writer), SQLITE_OK);
    class LockingSink : public XMLEventSink {
    public:
        explicit LockingSink(sqlite3* db) : db_(db) {}
        void OnStatusText(const dvx::String&) override {
            // Only the first status text starts the writer's transaction; afterwards commitRc is
            // no longer negative.
            if (commitRc >= 0) return;
            // The reply being read holds its shared lock: the commit cannot finish and keeps the
            // pending lock.
            sqlite3_exec(db_, "BEGIN IMMEDIATE; INSERT INTO deletes VALUES (99)", nullptr, nullptr, nullptr);
            commitRc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        }
        void OnPercent(std::uint64_t, std::uint64_t, std::int64_t) override {}
        // -1 means the commit has not yet been tried.
        int commitRc = -1;

    private:
        sqlite3* db_;
    } sink(writer);

    // The document comes back empty rather than partial.
    EXPECT_TRUE(Push(&sink).IsEmpty());
    EXPECT_EQ(sink.commitRc, SQLITE_BUSY);
    EXPECT_EQ(status.outcome, kSyncFailed);
    EXPECT_EQ(status.title, u"Failed to query database");
    EXPECT_EQ(status.code, static_cast<std::uint32_t>(SQLITE_BUSY));

    // Once the build's connection has let go of its lock, the commit succeeds and delete 99 is
    // queued. The next build then holds that delete alongside the reply and the note, so nothing
    // was lost.
    EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    const std::string document = FormDecode(Push().View());
    EXPECT_EQ(status.outcome, kSyncSucceeded) << status.Describe().ToUtf8();
    for (const char* part : {"<delete>", "<reply>", "<note>"}) EXPECT_NE(document.find(part), std::string::npos) << part;
}

// Whatever the server accepts must leave the queue afterwards, or the next upload sends it again:
// a database another writer holds, or one that cannot be written, sends nothing. When the lock
// is taken between the document and the removal, the results say that changes stayed.
TEST_F(PushDocumentTest, ADatabaseThatCannotBeWrittenSendsNothingAndAStuckRemovalIsReported) {
    Query("INSERT INTO replies VALUES (5, 'Hi', '', '')");
    NoWaitVfs noWait;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.ToUtf8().c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE holds the write lock, so the build cannot get the write access it needs and
    // sends nothing.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(Push().IsEmpty());
    EXPECT_EQ(status.outcome, kSyncFailed);
    EXPECT_EQ(status.title, u"Unable to write to the database");
    EXPECT_EQ(status.code, static_cast<std::uint32_t>(SQLITE_BUSY));
    ASSERT_EQ(sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

    {
        // The failed build's results are cleared before the successful one.
        PushResultsLock results;
        results->Clear();
    }
    EXPECT_FALSE(Push().IsEmpty());
    ASSERT_EQ(status.outcome, kSyncSucceeded) << status.Describe().ToUtf8();
    {
        XMLMgrLock mgr;
        // A success answer for ticket 5's reply marks that reply as accepted, for removal.
        ASSERT_TRUE(mgr->ParsePushResults(u"<r><success><ticketid><![CDATA[5]]></ticketid><type><![CDATA[reply]]>"
                                          u"</type></success></r>",
                                          status, nullptr));
    }
    // The writer takes the lock again between the build and the removal, so the removal fails. It
    // sets removalFailed and shows the host message, and the reply row stays queued.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ApplyAcceptedChanges(host, nullptr);
    ASSERT_EQ(sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    EXPECT_TRUE(PushResultsLock()->removalFailed);
    ASSERT_FALSE(host.Boxes().empty());
    EXPECT_EQ(host.Boxes().back().text,
              u"An error occurred while removing client side data entries. Some stale data may remain in your database.");
    EXPECT_EQ(Query("SELECT contents FROM replies").size(), 1u) << "still queued, and known to be";
    PushResultsLock()->Clear();
}

TEST_F(PushDocumentTest, Failures) {
    // Dropping one queue table fails the build, with SQLite's own message as the detail.
    Query("DROP TABLE billable");
    dvx::String document = Push();
    EXPECT_EQ(status.outcome, kSyncFailed);
    EXPECT_EQ(status.title, u"Failed to query database");
    EXPECT_EQ(status.detail, u"no such table: billable");

    // From here, builds find no configured database. Both the push and the fetch fail to open it
    // and leave the detail empty.
    dvx::test::IsolatedProfile unconfigured;
    Push();
    EXPECT_EQ(status.title, u"Failed to open the database");
    EXPECT_EQ(status.detail, u"");
    Fetch();
    EXPECT_EQ(status.title, u"Failed to open the database");
    EXPECT_EQ(host.Boxes().size(), 2u) << "the database layer says why, once per attempt";
}

}  // namespace
}  // namespace DorvexMobile::test
