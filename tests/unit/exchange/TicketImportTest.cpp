/*
 * Tests how the client imports a ticket download into its SQLite store. The helpers build the
 * answer XML: each ticket is 35 CDATA entries, a post 13, a note 5 and a billing row 6, and Answer
 * wraps them with a ticketcount. Before each test the fixture stores an old ticket, its post and a
 * queued reply. Import runs ImportAnswerText through the locked manager, and each test then checks
 * the tables, the error list, the progress sink or the status. A failed or canceled import must
 * leave the old ticket and post in place, and the queued reply is never touched.
 */
#include <string>
#include <vector>

#include "ExchangeFixture.h"

namespace DorvexMobile::test {
namespace {

// The value is not escaped, so a "]]>" inside it ends the section early;
// ATextSplitAcrossSectionsIsStoredWhole relies on this by passing ready-made entries instead.
std::string Entry(const std::string& value) { return "<entry><![CDATA[" + value + "]]></entry>"; }

// The 35 entries of a tickets row; overrides replace single positions (a value that starts
// with "<" is written as it stands, to write an entry without CDATA).
std::string TicketEntries(int id, const std::string& subject, std::vector<std::pair<int, std::string>> overrides = {}) {
    // Positions the tests rely on: 0 is the ticketid, 1 the display id ("T-" plus the id), 3 the
    // departmentid, 12 the subject and 29 the creator, where "client" is stored as 1 and "staff"
    // as 0.
    std::vector<std::string> values = {
        std::to_string(id), "T-" + std::to_string(id), "1", "2", "3", "4", "5", "6", "7",
        "Ann O'Neil", "ann@example.org", "Bo's desk", subject, "1000", "Jan 1, 1970", "1001", "1002",
        "8", "9", "1003", "10", "10.0.0.1", "1", "1", "0", "0", "0", "11", "1004", "client", "0", "1",
        "0", "1", "+1 'ext' 5"};
    // at() throws on a position past the 35 entries instead of writing out of range.
    for (auto& [at, value] : overrides) values.at(static_cast<std::size_t>(at)) = value;
    std::string xml;
    // rfind('<', 0) == 0 tests whether the value starts with "<". For example {3,
    // "<entry>2</entry>"} writes a bare entry, which the importer reads as an empty departmentid.
    for (const auto& v : values) xml += v.rfind('<', 0) == 0 ? v : Entry(v);
    return xml;
}

// The creator text sits at position 9 and the contents at position 12. The importer maps staff,
// client, thirdparty, recipient and robot to 0, 1, 2, 3 and 4.
std::string Post(int id, const std::string& creator, const std::string& contents) {
    std::string xml = "<post>";
    for (const std::string& v : std::vector<std::string>{std::to_string(id), "2000", "Feb 2", "Cy 'C'", "cy@example.org", "0", "0", "-1",
                                 "0", creator, "1", "7", contents})
        xml += Entry(v);
    return xml + "</post>";
}

// Entries in order: note id, a number, full name, contents, type.
std::string Note(int id, const std::string& contents) {
    std::string xml = "<note>";
    for (const std::string& v : std::vector<std::string>{std::to_string(id), "3000", "Di's", contents, "ticket"}) xml += Entry(v);
    return xml + "</note>";
}

// Entries in order: timetrackid, a number, creator name, timespent (30), timebillable (15), notes.
// NumbersAreStoredAsTheDatabaseStoresTheirLiterals replaces position 3, the timespent.
std::string Billing(int id, const std::string& notes) {
    std::string xml = "<billing>";
    for (const std::string& v : std::vector<std::string>{std::to_string(id), "4000", "Ed 'E'", "30", "15", notes}) xml += Entry(v);
    return xml + "</billing>";
}

// The count goes in as given, unchecked, so tests can send "-1" or a count that differs from the
// number of tickets.
std::string Answer(const std::string& count, const std::string& tickets) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kayako>\n<ticketcount><![CDATA[" + count +
           "]]></ticketcount>\n" + tickets + "\n</kayako>";
}

class TicketImportTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // What the device had before the download, and a queued change that must survive it.
        Query("INSERT INTO tickets (ticketid, ticketdisplayid, wantatt) VALUES (99, 'OLD-99', 1);"
              "INSERT INTO ticketposts (ticketid, ticketpostid, contents) VALUES (99, 990, 'old post');"
              "INSERT INTO replies VALUES (99, 'queued reply', '', '');");
    }

    // cancel and sink are optional. The result is what ImportAnswerText returns, and status holds
    // the outcome, title and detail.
    bool Import(const std::string& answer, const dvx::Event* cancel = nullptr, XMLEventSink* sink = nullptr) {
        XMLMgrLock mgr;
        return dvx::test::ImportAnswerText(*mgr, answer, status, cancel, sink);
    }

    // Each column must hold exactly one row, so a partial import that added rows also fails here.
    void ExpectOldTicketsKept(const char* what) {
        EXPECT_EQ(Column("SELECT ticketdisplayid FROM tickets"), std::vector<std::string>{"OLD-99"}) << what;
        EXPECT_EQ(Column("SELECT contents FROM ticketposts"), std::vector<std::string>{"old post"}) << what;
    }
};

TEST_F(TicketImportTest, ReplacesTheDownloadedTablesRowByRow) {
    // Back to back, with apostrophes in every text column.
    const std::string answer = Answer(
        "2", "<ticket>" + TicketEntries(1, "It's broken") + Post(10, "staff", "Don't panic") +
                 Post(11, "thirdparty", "x") + Post(12, "recipient", "y") + Post(13, "robot", "z") +
                 Note(20, "Call 'em") + Billing(30, "Fixed O'Brien's PC") + "</ticket><ticket>" +
                 TicketEntries(2, "Second", {{29, "staff"}}) + Post(14, "client", "</ticketcount>") + "</ticket>");
    RecordingSink sink;
    ASSERT_TRUE(Import(answer, nullptr, &sink)) << status.Describe().ToUtf8();
    EXPECT_EQ(status.outcome, kSyncSucceeded);

    // The rows in this table are the 35 entries in order, followed by a 36th column the answer
    // does not supply, stored as "0".
    const Rows tickets = Query("SELECT * FROM tickets ORDER BY ticketid");
    ASSERT_EQ(tickets.size(), 2u);
    const std::vector<std::string> first = {
        "1", "T-1", "1", "2", "3", "4", "5", "6", "7", "Ann O'Neil", "ann@example.org", "Bo's desk", "It's broken",
        "1000", "Jan 1, 1970", "1001", "1002", "8", "9", "1003", "10", "10.0.0.1", "1", "1", "0", "0", "0", "11",
        "1004", "1", "0", "1", "0", "1", "+1 'ext' 5", "0"};
    EXPECT_EQ(tickets[0], first);
    // Column 29 is the creator: ticket 1 keeps the default "client" and is stored as "1", while
    // ticket 2 overrides it with "staff" and is stored as "0".
    EXPECT_EQ(tickets[1][29], "0") << "creator staff";
    // The numeric entries must be stored as integers, not as the text they arrive as, while the
    // subject stays text.
    EXPECT_EQ(Query("SELECT typeof(ticketid), typeof(wantatt), typeof(subject) FROM tickets LIMIT 1")[0],
              (std::vector<std::string>{"integer", "integer", "text"}));

    EXPECT_EQ(Query("SELECT ticketid, ticketpostid, creator, fullname, contents FROM ticketposts ORDER BY ticketpostid"),
              (Rows{{"1", "10", "0", "Cy 'C'", "Don't panic"},
                    {"1", "11", "2", "Cy 'C'", "x"},
                    {"1", "12", "3", "Cy 'C'", "y"},
                    {"1", "13", "4", "Cy 'C'", "z"},
                    {"2", "14", "1", "Cy 'C'", "</ticketcount>"}}));
    EXPECT_EQ(Query("SELECT * FROM notes"), (Rows{{"1", "20", "3000", "Di's", "Call 'em", "ticket"}}));
    EXPECT_EQ(Query("SELECT * FROM billing"), (Rows{{"1", "30", "4000", "Ed 'E'", "30", "15", "Fixed O'Brien's PC"}}));
    EXPECT_EQ(Column("SELECT contents FROM replies"), std::vector<std::string>{"queued reply"});

    // "Parsing Tickets..." is shown before and after the flush, then one line per ticket. The
    // percents are i * 100 / count: 0 at the start, then 50 after 1 of 2 and 100 after 2 of 2.
    const std::vector<std::string> texts = {"Parsing Tickets...", "Flushing the Database...", "Parsing Tickets...",
                                            "Parsing Tickets (1 of 2)", "Parsing Tickets (2 of 2)"};
    EXPECT_EQ(sink.texts, texts);
    EXPECT_EQ(sink.percents, (std::vector<std::int64_t>{0, 50, 100}));
}

// The ticketcount never limits or checks the import; every ticket sent is stored. For example,
// count "1" with two tickets gives "2 of 1" and 2 * 100 / 1 = 200. A count of 0 shows "(1 of 0)"
// at 0 percent, without dividing.
TEST_F(TicketImportTest, TheCountOnlyFeedsTheProgress) {
    struct Case {
        const char* count;
        int tickets;
        const char* lastText;
        std::int64_t lastPercent;
    } cases[] = {
        {"0", 0, "Parsing Tickets...", 0},
        {"5", 2, "Parsing Tickets (2 of 5)", 40},
        {"1", 2, "Parsing Tickets (2 of 1)", 200},
        {"0", 1, "Parsing Tickets (1 of 0)", 0},
    };
    for (const Case& c : cases) {
        std::string tickets;
        for (int i = 1; i <= c.tickets; ++i) tickets += "<ticket>" + TicketEntries(i, "s") + "</ticket>\n";
        RecordingSink sink;
        ASSERT_TRUE(Import(Answer(c.count, tickets), nullptr, &sink)) << status.Describe().ToUtf8();
        EXPECT_EQ(Column("SELECT count(*) FROM tickets"), std::vector<std::string>{std::to_string(c.tickets)});
        EXPECT_EQ(sink.texts.back(), c.lastText);
        EXPECT_EQ(sink.percents.back(), c.lastPercent);
    }
}

// A row that cannot be stored is left out alone, and the error list says which and why.
TEST_F(TicketImportTest, ABadRowIsSkippedAloneAndListed) {
    // Four rows fail. Ticket 1 has a departmentid without CDATA, read as empty, yet its post 10 is
    // still stored. Ticket 2 has a ticketid holding SQL text, which is only reported, and the
    // replies count stays 1. Ticket 3 has post 12 with one entry, and its note 21 is kept. Ticket
    // 4 has an empty display id and repeats note id 21, which hits the UNIQUE constraint.
    const std::string answer = Answer(
        "4", "<ticket>" + TicketEntries(1, "no CDATA in a number", {{3, "<entry>2</entry>"}}) + Post(10, "staff", "kept") +
                 "</ticket><ticket>" + TicketEntries(2, "not a number", {{0, "2); DELETE FROM replies; --"}}) +
                 "</ticket><ticket>" + TicketEntries(3, "short") + Post(11, "staff", "kept too") +
                 "<post>" + Entry("12") + "</post>" + Note(21, "n") + "</ticket><ticket>" +
                 TicketEntries(4, "twice", {{1, ""}}) + Note(21, "the same note id") + "</ticket>");
    ASSERT_TRUE(Import(answer)) << status.Describe().ToUtf8();
    EXPECT_EQ(Column("SELECT ticketid FROM tickets ORDER BY 1"), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(Column("SELECT ticketpostid FROM ticketposts ORDER BY 1"), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(Column("SELECT ticketid || ':' || ticketnoteid FROM notes"), std::vector<std::string>{"3:21"});
    EXPECT_EQ(Column("SELECT count(*) FROM replies"), std::vector<std::string>{"1"});

    const struct {
        const char* displayid;
        const char* message;
    } expected[] = {
        {"T-1", "The ticket 1 was not stored: its departmentid '' is not a number."},
        {"T-2",
         "The ticket 2); DELETE FROM replies; -- was not stored: its ticketid '2); DELETE FROM replies; --' is not a "
         "number."},
        {"T-3", "The post 12 was not stored: it has 1 of its 13 entries."},
        {"n/a", "The note 21 was not stored: UNIQUE constraint failed: notes.ticketnoteid"},
    };
    const std::vector<tagSYNCERROR> errors = Errors();
    // The errors come in the order of the failing rows. When the display id is empty, as for
    // ticket 4, it is listed as "n/a", and every error has the type kResultOther.
    ASSERT_EQ(errors.size(), std::size(expected));
    for (std::size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].ticketdisplayid.ToUtf8(), expected[i].displayid);
        EXPECT_EQ(errors[i].message.ToUtf8(), expected[i].message);
        EXPECT_EQ(errors[i].type, kResultOther);
    }
}

// A number entry goes in as the database stores the same text written as a literal: a fraction
// as a real, an integral one as an integer. What no literal can be is listed, not lost.
TEST_F(TicketImportTest, NumbersAreStoredAsTheDatabaseStoresTheirLiterals) {
    // Each of these is an SQLite numeric literal. "99999999999999999999" is beyond the 64-bit
    // range and becomes a real. The hex forms are integers.
    const std::vector<std::string> valid = {"1.5", "2", " 30 ", "2.0", "-0.25", ".5", "1.", "1e3", "2.5E-1", "+4",
                                            "0x1F", "-0x10", "9223372036854775807", "99999999999999999999",
                                            "-9223372036854775808"};
    // None of these is a literal. "0x11111111111111111" has 17 hex digits, more than a 64-bit
    // integer holds.
    const std::vector<std::string> invalid = {"1,5", "1.5.2", "", "1e", "0x", "0x11111111111111111", "- 1", "abc", "1 2"};
    std::string billing;
    // Ids start at 100, valid values first, so the i-th invalid value has id 100 + 15 + i. The
    // error messages below are built the same way.
    int id = 100;
    for (const auto& values : {valid, invalid}) {
        for (const std::string& v : values) {
            billing += "<billing>";
            for (const std::string& entry : std::vector<std::string>{std::to_string(id++), "4000", "Ed", v, "15", "n"})
                billing += Entry(entry);
            billing += "</billing>";
        }
    }
    ASSERT_TRUE(Import(Answer("1", "<ticket>" + TicketEntries(1, "s") + billing + "</ticket>")))
        << status.Describe().ToUtf8();

    // What the database makes of each text as a literal, in a column of the same type.
    Query("CREATE TABLE literals (position int, timespent int)");
    for (std::size_t i = 0; i < valid.size(); ++i)
        Query("INSERT INTO literals VALUES (" + std::to_string(100 + i) + ", " + valid[i] + ")");
    const Rows stored = Query("SELECT timetrackid, typeof(timespent), timespent FROM billing ORDER BY timetrackid");
    const Rows literal = Query("SELECT position, typeof(timespent), timespent FROM literals ORDER BY position");
    EXPECT_EQ(stored, literal);
    EXPECT_EQ(stored.at(0), (std::vector<std::string>{"100", "real", "1.5"}));
    // "2.0" at position 3 is stored as the integer 2, because an int column converts an integral
    // real. "1.5" at position 0 stays a real.
    EXPECT_EQ(stored.at(3), (std::vector<std::string>{"103", "integer", "2"}));

    const std::vector<tagSYNCERROR> errors = Errors();
    ASSERT_EQ(errors.size(), invalid.size());
    for (std::size_t i = 0; i < invalid.size(); ++i) {
        EXPECT_EQ(errors[i].message.ToUtf8(), "The billing entry " + std::to_string(100 + valid.size() + i) +
                                                  " was not stored: its timespent '" + invalid[i] +
                                                  "' is not a number.");
    }
}

TEST_F(TicketImportTest, CharactersXMLForbidsBecomeQuestionMarks) {
    // The literal is split into pieces so that "\x01" does not swallow the next letter as a hex
    // digit. The subject holds control characters, U+FFFE, an emoji, an encoded lone surrogate, a
    // stray 0xFF byte, a tab and Å.
    const std::string subject = "a\x01" "b\x1f" "c\xef\xbf\xbe" "d\xf0\x9f\x98\x80" "e\xed\xa0\x80" "f\xff" "g\tÅ";
    const std::string answer = Answer("1", "<ticket>" + TicketEntries(1, subject) + "</ticket>");
    ASSERT_TRUE(Import(answer)) << status.Describe().ToUtf8();
    // The control characters and U+FFFE become "?". The surrogate bytes and 0xFF become U+FFFD (EF
    // BF BD). The emoji, the tab and Å pass unchanged.
    const std::string expected = "a?b?c?d\xf0\x9f\x98\x80" "e\xef\xbf\xbd" "f\xef\xbf\xbd" "g\tÅ";
    EXPECT_EQ(Column("SELECT subject FROM tickets"), std::vector<std::string>{expected});
}

TEST_F(TicketImportTest, EveryTextColumnKeepsApostrophesAndLosesControlCharacters) {
    const std::string sent = "it's \x01 \"q\" & <b> -- ';";
    const std::string stored = "it's ? \"q\" & <b> -- ';";
    std::vector<std::pair<int, std::string>> ticketTexts;
    // These positions are the ticket's text columns, in the order of the tickets case below:
    // display id, full name, email, last replier, subject, display date, IP address and phone
    // number.
    for (const int at : {1, 9, 10, 11, 12, 14, 21, 34}) ticketTexts.emplace_back(at, sent);
    std::string post = "<post>", note = "<note>", billing = "<billing>";
    // Positions 2, 3, 4 and 12 of a post are its display date, full name, email and contents.
    // Every other entry gets a number so the row stores.
    for (int at = 0; at < 13; ++at) post += Entry(at == 2 || at == 3 || at == 4 || at == 12 ? sent : "5");
    for (int at = 0; at < 5; ++at) note += Entry(at >= 2 ? sent : "6");
    for (int at = 0; at < 6; ++at) billing += Entry(at == 2 || at == 5 ? sent : "7");
    const std::string answer = Answer("1", "<ticket>" + TicketEntries(1, "s", ticketTexts) + post + "</post>" + note +
                                               "</note>" + billing + "</billing></ticket>");
    // The sent text mixes an apostrophe, quotes, an ampersand, a tag and SQL comment and
    // terminator characters. Only the \x01 may change, into "?".
    ASSERT_TRUE(Import(answer)) << status.Describe().ToUtf8();

    struct Case {
        const char* table;
        std::vector<const char*> columns;
    } cases[] = {
        {"tickets", {"ticketdisplayid", "fullname", "email", "lastreplier", "subject", "displaydate", "ipaddress", "phoneno"}},
        {"ticketposts", {"displaydate", "fullname", "email", "contents"}},
        {"notes", {"fullname", "contents", "type"}},
        {"billing", {"creatorname", "notes"}},
    };
    for (const Case& c : cases) {
        for (const char* column : c.columns)
            EXPECT_EQ(Column(std::string("SELECT ") + column + " FROM " + c.table), std::vector<std::string>{stored})
                << c.table << "." << column;
    }
}

// Each case fails the whole import with kSyncImportFailed, a fixed title and a detail checked by
// its prefix, and the old ticket and post must remain.
TEST_F(TicketImportTest, FailuresLeaveTheTicketsTheDeviceHad) {
    const std::string good = "<ticket>" + TicketEntries(1, "s") + "</ticket>";
    struct Case {
        const char* what;
        std::string answer;
        const char16_t* title;
        std::string detailStart;
    } cases[] = {
        {"no count", "<kayako>" + good + "</kayako>", u"Failed to parse XML", "The <ticketcount> tag could not be found."},
        {"count not closed", "<kayako><ticketcount><![CDATA[1]]>" + good, u"Failed to parse XML",
         "The <ticketcount> tag was not properly closed."},
        {"count chunk invalid", "<ticketcount><![CDATA[1]></ticketcount>" + good,
         u"Unable to parse XML; it appears to be invalid!", "XML Error #"},
        {"negative count", Answer("-1", good), u"Failed to parse XML", "Bad ticket count reported by server"},
        {"ticket not closed", Answer("2", good + "<ticket>" + TicketEntries(2, "s")), u"Failed to parse XML",
         "A <ticket> tag was not properly closed."},
        {"ticket chunk invalid", Answer("2", good + "<ticket>" + TicketEntries(2, "s") + "<post>see <b></post></ticket>"),
         u"Unable to parse XML; it appears to be invalid!", "XML Error #"},
        {"text section never closed", Answer("2", good + "<ticket>" + TicketEntries(2, "s") +
                                                      "<post><entry><![CDATA[5</entry></post></ticket>"),
         u"Failed to parse XML", "A <ticket> tag was not properly closed."},
    };
    for (const Case& c : cases) {
        // The status is reset each time so that no outcome or detail is carried over from the
        // previous case.
        status = SyncStatus();
        EXPECT_FALSE(Import(c.answer)) << c.what;
        EXPECT_EQ(status.outcome, kSyncImportFailed) << c.what;
        EXPECT_EQ(status.title, c.title) << c.what;
        EXPECT_EQ(status.detail.ToUtf8().rfind(c.detailStart, 0), 0u) << c.what << ": " << status.detail.ToUtf8();
        ExpectOldTicketsKept(c.what);
        // Only the invalid-chunk error quotes its source, and the quote must include the post's
        // text "see ".
        if (std::string(c.what) == "ticket chunk invalid") {
            EXPECT_NE(status.detail.ToUtf8().find(" Source = '"), std::string::npos) << "the chunk's error shows its text";
            EXPECT_NE(status.detail.ToUtf8().find("see "), std::string::npos) << status.detail.ToUtf8();
        }
    }
}

// A customer's text may hold the markup that frames the tickets; inside its CDATA section it is
// text, and the ticket after it is imported too.
TEST_F(TicketImportTest, TicketMarkupInsideTextsStaysText) {
    // None of these holds "]]>", so each stays inside one CDATA section. "]] and ]>" comes close,
    // but neither part closes the section.
    const std::vector<std::string> texts = {"see </ticket> here", "<ticket>", "]] and ]>", "</ticket></ticket>"};
    std::string first = "<ticket>" + TicketEntries(1, "re: </ticket>");
    for (std::size_t i = 0; i < texts.size(); ++i) first += Post(static_cast<int>(10 + i), "staff", texts[i]);
    first += Note(20, "</ticket>") + "</ticket>";
    const std::string second = "<ticket>" + TicketEntries(2, "after") + Post(20, "client", "ok") + "</ticket>";
    // Importing both tickets shows that a "</ticket>" inside a text never ends the ticket it sits
    // in.
    ASSERT_TRUE(Import(Answer("2", first + second))) << status.title.ToUtf8() << status.detail.ToUtf8();
    EXPECT_EQ(Column("SELECT subject FROM tickets ORDER BY ticketid"), (std::vector<std::string>{"re: </ticket>", "after"}));
    std::vector<std::string> expected = texts;
    expected.push_back("ok");
    EXPECT_EQ(Column("SELECT contents FROM ticketposts ORDER BY ticketpostid"), expected);
    EXPECT_EQ(Column("SELECT contents FROM notes"), std::vector<std::string>{"</ticket>"});
}

// "]]>" in a customer's text arrives split across two sections and is stored whole, in every
// column that holds text, the ticket's own row included.
TEST_F(TicketImportTest, ATextSplitAcrossSectionsIsStoredWhole) {
    // The first section ends at the last "]]>", so it holds "if a[b[0]]", and the second holds ">
    // 0 then". Together they make "if a[b[0]]> 0 then".
    const std::string split = "<entry><![CDATA[if a[b[0]]]]><![CDATA[> 0 then]]></entry>";
    // The empty subject argument does not matter, because position 12 is replaced by the split
    // entry.
    std::string ticket = "<ticket>" + TicketEntries(1, "", {{12, split}});
    ticket += "<post>";
    // Only the first 12 post entries are written here; the split entry appended below is the 13th,
    // the contents.
    for (const std::string& v : std::vector<std::string>{"10", "2000", "Feb 2", "Cy", "cy@example.org", "0", "0", "-1",
                                                         "0", "staff", "1", "7"})
        ticket += Entry(v);
    ticket += split + "</post>" + Note(20, "plain") + "</ticket>";
    ASSERT_TRUE(Import(Answer("1", ticket))) << status.title.ToUtf8() << status.detail.ToUtf8();
    EXPECT_EQ(Column("SELECT subject FROM tickets"), std::vector<std::string>{"if a[b[0]]> 0 then"});
    EXPECT_EQ(Column("SELECT contents FROM ticketposts"), std::vector<std::string>{"if a[b[0]]> 0 then"});
    EXPECT_EQ(Column("SELECT contents FROM notes"), std::vector<std::string>{"plain"});
}

TEST_F(TicketImportTest, DatabaseProblems) {
    {
        // Inside this block the profile has no configured database path, so the import fails
        // before it opens any file.
        dvx::test::IsolatedProfile unconfigured;
        EXPECT_FALSE(Import(Answer("0", "")));
        EXPECT_EQ(status.title, u"Unable to get database file name from registry!");
        EXPECT_EQ(status.detail, u"GetDatabaseFileName() failed");
    }

    ASSERT_TRUE(WriteConfiguredPath(u"/nonexistent-folder/dm.db"));
    EXPECT_FALSE(Import(Answer("0", "")));
    // When the file cannot be opened, the title stays empty and only the detail names the path and
    // the SQL error.
    EXPECT_EQ(status.title, u"");
    EXPECT_EQ(status.detail.ToUtf8().rfind("Couldn't open database file '/nonexistent-folder/dm.db'. SQL Error #", 0), 0u)
        << status.detail.ToUtf8();

    // With the real path written back, the untouched store still holds the old rows.
    ASSERT_TRUE(WriteConfiguredPath(dbPath));
    ExpectOldTicketsKept("no database");
}

// The sink signals the cancel event when it receives the text named in cancelOn: during the flush,
// at the first ticket and at the last. Import still returns true, but the outcome is
// kSyncCanceled. Even a cancel after all three tickets are parsed keeps the old tables.
TEST_F(TicketImportTest, CancelDuringTheLoopKeepsTheOldTickets) {
    std::string tickets;
    for (int i = 1; i <= 3; ++i)
        tickets += "<ticket>" + TicketEntries(i, "s") + Note(i, "n") + Billing(i, "b") + "</ticket>";
    for (const char* when : {"Flushing the Database...", "Parsing Tickets (1 of 3)", "Parsing Tickets (3 of 3)"}) {
        dvx::Event cancel;
        RecordingSink sink;
        sink.cancel = &cancel;
        sink.cancelOn = when;
        EXPECT_TRUE(Import(Answer("3", tickets), &cancel, &sink)) << when;
        EXPECT_EQ(status.outcome, kSyncCanceled) << when;
        EXPECT_EQ(status.title, u"The operation was canceled.");
        ExpectOldTicketsKept(when);
    }
}

}  // namespace
}  // namespace DorvexMobile::test
