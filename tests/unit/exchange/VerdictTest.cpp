/*
 * Tests how the answer to a push is read into the shared push results, and how accepted changes
 * then leave the local queue. Success builds one success element, and Parse hands text to
 * ParsePushResults under the manager lock, which fills the fixture's status. FlushTest queues
 * rows, and Upload builds a push document that records what it carried. Verdicts parses the
 * successes and runs ApplyAcceptedChanges, so the order is Upload, then any local writes, then
 * Verdicts. Pending and host.Boxes show what stayed queued and which message boxes were raised.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "ExchangeFixture.h"
#include "exchange/AcceptedChanges.h"
#include "exchange/AttachmentFolder.h"

namespace DorvexMobile::test {
namespace {

// Wraps a literal in one CDATA section; adjacent literals concatenate, so CD("12") becomes
// "<![CDATA[12]]>".
#define CD(v) "<![CDATA[" v "]]>"

std::u16string Success(const char* ticketid, const char* type, const char* data) {
    // The ticket id goes inside the empty CDATA section: "<success><ticketid>" is 19 characters
    // and "<![CDATA[" is 9 more, so position 28 lies between "[" and "]]>". The display id is
    // always "D-" followed by the ticket id.
    return dvx::FromUtf8(std::string("<success><ticketid>" CD("") "</ticketid>").insert(28, ticketid) +
                         "<ticketdisplayid><![CDATA[D-" + ticketid + "]]></ticketdisplayid><type><![CDATA[" + type +
                         "]]></type><data><![CDATA[" + data + "]]></data></success>");
}

class VerdictTest : public ExchangeTest {
protected:
    // A null cancel passes no cancellation event; status is the fixture's field and holds the
    // outcome of the last parse.
    bool Parse(std::u16string_view text, const dvx::Event* cancel = nullptr) {
        XMLMgrLock mgr;
        return mgr->ParsePushResults(text, status, cancel);
    }
};

TEST_F(VerdictTest, ResultsDocumentFillsTheHolder) {
    // Six successes, two of them partial, and two errors; the last error splits "]]>" over two
    // adjacent CDATA sections. The counts sent (2 and 1) deliberately differ from the number of
    // elements.
    const std::u16string text =
        u"<results><successes>" CD("2") "</successes>" + Success("12", "propchange", "status") +
        Success("13", "propchange", "colour") + Success("14", "billing", "7") + Success("15", "Reply", "x") +
        u"<success><ticketid>" CD("16") "</ticketid></success>"
        u"<success><ticketid>" CD("17") "</ticketid><type>" CD("propchange") "</type></success>"
        u"<errors>" CD("1") "</errors>"
        u"<error><ticketdisplayid>" CD("D-9") "</ticketdisplayid><type>" CD("note") "</type>"
        u"<message>" CD("Ticket is locked") "</message></error>"
        u"<error><ticketdisplayid>" CD("D-10") "</ticketdisplayid><type>" CD("reply") "</type>"
        u"<message>" CD("Rejected: ]]") CD("> is not allowed") "</message></error></results>";
    {
        PushResultsLock results;
        // An error already in the holder must survive the parse, so parsing appends rather than
        // replaces.
        results->AddError(u"n/a", u"local problem first", kResultReply);
    }
    ASSERT_TRUE(Parse(text)) << status.Describe().ToUtf8();
    EXPECT_EQ(status.outcome, kSyncSucceeded);

    PushResultsLock results;
    EXPECT_EQ(results->successes, 2) << "the count as sent, not the list's length";
    EXPECT_EQ(results->errors, 1);
    // Every success element becomes an entry, including those that lack a type or data.
    ASSERT_EQ(results->successList.size(), 6u);
    // Property names become numbers: "status" is read as "2" and "colour" as "4", while billing
    // data passes unchanged. A type in other case ("Reply") or no type at all gives kResultOther,
    // and a success without a display id element leaves it empty.
    struct Expected {
        std::int32_t ticketid;
        const char16_t* displayid;
        std::int32_t type;
        const char16_t* data;
    } expected[] = {
        {12, u"D-12", kResultPropChange, u"2"}, {13, u"D-13", kResultPropChange, u"4"},
        {14, u"D-14", kResultBilling, u"7"},    {15, u"D-15", kResultOther, u"x"},
        {16, u"", kResultOther, u""},           {17, u"", kResultPropChange, u"4"},  // no property named
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const tagPUSHSUCCESS& s = results->successList[i];
        EXPECT_EQ(s.ticketid, expected[i].ticketid) << i;
        EXPECT_EQ(s.ticketdisplayid, expected[i].displayid) << i;
        EXPECT_EQ(s.type, expected[i].type) << i;
        EXPECT_EQ(s.data, expected[i].data) << i;
    }
    // The local error plus the two parsed ones, in arrival order.
    ASSERT_EQ(results->errorList.size(), 3u);
    EXPECT_EQ(results->errorList[2].message, u"Rejected: ]]> is not allowed");
    EXPECT_EQ(results->errorList[0].message, u"local problem first");
    EXPECT_EQ(results->errorList[1].ticketdisplayid, u"D-9");
    EXPECT_EQ(results->errorList[1].type, kResultNote);
    EXPECT_EQ(results->errorList[1].message, u"Ticket is locked");
}

TEST_F(VerdictTest, FailuresAndCancelAddNoVerdicts) {
    dvx::Event cancel(true);
    // With this event the parse still returns true, but it ends as canceled and adds no successes.
    EXPECT_TRUE(Parse(u"<r>" + Success("1", "reply", "") + u"</r>", &cancel));
    EXPECT_EQ(status.outcome, kSyncCanceled);
    {
        PushResultsLock results;
        EXPECT_TRUE(results->successList.empty());
    }
    // A truncated document fails with the parser's formatted error as detail; empty text fails as
    // well.
    EXPECT_FALSE(Parse(u"<r><success>"));
    EXPECT_EQ(status.title, u"Failed to parse XML");
    EXPECT_EQ(status.detail.ToUtf8().rfind("XML Error #", 0), 0u);
    EXPECT_FALSE(Parse(u""));
    PushResultsLock results;
    EXPECT_TRUE(results->successList.empty());
}

class FlushTest : public VerdictTest {
protected:
    void SetUp() override {
        VerdictTest::SetUp();
        // Queues one change of each kind for ticket 12, a second status change for ticket 13, and
        // deletions of tickets 12 and 14. Propchanges rows are (ticket, data, type), so type 2 is
        // the status and type 0 is another property.
        Query("INSERT INTO replies VALUES (12, 'r', '', '');"
              "INSERT INTO newnotes VALUES (12, 'n', 0);"
              "INSERT INTO propchanges VALUES (12, 3, 2), (12, 4, 0), (13, 3, 2);"
              "INSERT INTO billable VALUES (12, 7, 1, 10, 10, ''), (12, 8, 1, 10, 10, '');"
              "INSERT INTO forward VALUES (12, 'a@b', 'f', 0);"
              "INSERT INTO deletes VALUES (12), (14);");
    }
    std::vector<std::string> Pending() {
        // Lists every queued row as "kind ticket[/key]" in sorted order, so tests can compare the
        // whole queue at once.
        return Column(
            "SELECT 'reply ' || ticketid FROM replies UNION ALL SELECT 'note ' || ticketid FROM newnotes "
            "UNION ALL SELECT 'prop ' || ticketid || '/' || type FROM propchanges "
            "UNION ALL SELECT 'bill ' || ticketid || '/' || billingid FROM billable "
            "UNION ALL SELECT 'fwd ' || ticketid FROM forward UNION ALL SELECT 'del ' || ticketid FROM deletes ORDER BY 1");
    }
    // The push document records what it carried; only that may leave the queue.
    void Upload() {
        {
            PushResultsLock results;
            // Drops results left by an earlier round, so only this round's verdicts count.
            results->Clear();
        }
        dvx::RequestBody document;
        XMLMgrLock mgr;
        mgr->BuildPushDocument(document, status, nullptr, nullptr, host);
        // Building must succeed, or the later verdicts would have no recorded content to match
        // against.
        ASSERT_EQ(status.outcome, kSyncSucceeded) << status.Describe().ToUtf8();
    }
    void Verdicts(std::u16string successes) {
        ASSERT_TRUE(Parse(u"<r>" + successes + u"</r>"));
        // Removes from the queue what the parsed successes accept; when a verdict cannot be read,
        // it warns through host's message boxes.
        ApplyAcceptedChanges(host, nullptr);
    }
    void Accept(std::u16string successes) {
        Upload();
        Verdicts(std::move(successes));
    }
};

TEST_F(FlushTest, OnlyExplicitlyAcceptedChangesLeaveTheQueue) {
    // Accepts only ticket 12's status change (type 2), billing row 7 and reply. The other property
    // change, billing row 8, the note, the forward, both deletions and ticket 13's status change
    // stay, and nothing warns.
    Accept(Success("12", "propchange", "status") + Success("12", "billing", "7") + Success("12", "reply", ""));
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_EQ(Pending(), (std::vector<std::string>{"bill 12/8", "del 12", "del 14", "fwd 12", "note 12", "prop 12/0", "prop 13/2"}));

    // A second round uploads again and accepts the note, the forward and ticket 14's deletion;
    // ticket 12's deletion is never accepted, so it stays.
    Accept(Success("12", "note", "") + Success("12", "forward", "") + Success("14", "delete", ""));
    EXPECT_EQ(Pending(), (std::vector<std::string>{"bill 12/8", "del 12", "prop 12/0", "prop 13/2"}));
    EXPECT_TRUE(host.Boxes().empty());
}

// A change written under the same key while the upload was under way (the window or another
// process) is a new change: the acceptance of the old one must not take it along.
TEST_F(FlushTest, AChangeWrittenDuringTheUploadStaysQueued) {
    struct Case {
        const char* name;
        const char* writtenDuringUpload;
        const char* verdict[3];
        std::vector<std::string> pendingAfter;
    } cases[] = {
        {"new reply text", "REPLACE INTO replies VALUES (12, 'Reply B', '', '')", {"12", "reply", ""},
         {"reply 12 Reply B"}},
        {"reply gains a file", "REPLACE INTO replies VALUES (12, 'r', '/tmp/f.txt', '')", {"12", "reply", ""},
         {"reply 12 r"}},
        {"note retyped", "REPLACE INTO newnotes VALUES (12, 'n2', 0)", {"12", "note", ""}, {"note 12 n2"}},
        {"note kind changed", "REPLACE INTO newnotes VALUES (12, 'n', 1)", {"12", "note", ""}, {"note 12 n"}},
        {"billing edited", "REPLACE INTO billable VALUES (12, 7, 1, 20, 10, '')", {"12", "billing", "7"},
         {"bill 12/7 20"}},
        {"status changed again", "REPLACE INTO propchanges VALUES (12, 5, 2)", {"12", "propchange", "status"},
         {"prop 12/2 5"}},
        {"forward readdressed", "REPLACE INTO forward VALUES (12, 'c@d', 'f', 0)", {"12", "forward", ""},
         {"fwd 12 c@d"}},
        {"forward now quotes", "REPLACE INTO forward VALUES (12, 'a@b', 'f', 1)", {"12", "forward", ""},
         {"fwd 12 a@b"}},
        {"same reply stored again", "REPLACE INTO replies VALUES (12, 'r', '', '')", {"12", "reply", ""}, {}},
        {"deleted in the manager", "DELETE FROM replies", {"12", "reply", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same five queued changes of ticket 12, so no case affects
        // another.
        Query("DELETE FROM replies; DELETE FROM newnotes; DELETE FROM billable; DELETE FROM propchanges;"
              "DELETE FROM forward; DELETE FROM deletes;"
              "INSERT INTO replies VALUES (12, 'r', '', '');"
              "INSERT INTO newnotes VALUES (12, 'n', 0);"
              "INSERT INTO propchanges VALUES (12, 3, 2);"
              "INSERT INTO billable VALUES (12, 7, 1, 10, 10, '');"
              "INSERT INTO forward VALUES (12, 'a@b', 'f', 0);");
        Upload();
        // Written after the document was built but before the verdicts arrive.
        Query(c.writtenDuringUpload);
        // Accepts all five changes as they were sent. A row whose content now differs from what
        // was sent stays; a row equal to it, or one already gone, leaves no row and raises no
        // warning.
        Verdicts(Success("12", "reply", "") + Success("12", "note", "") + Success("12", "billing", "7") +
                 Success("12", "propchange", "status") + Success("12", "forward", ""));
        EXPECT_EQ(Column("SELECT 'reply ' || ticketid || ' ' || contents FROM replies UNION ALL "
                         "SELECT 'note ' || ticketid || ' ' || contents FROM newnotes UNION ALL "
                         "SELECT 'bill ' || ticketid || '/' || billingid || ' ' || timespent FROM billable UNION ALL "
                         "SELECT 'prop ' || ticketid || '/' || type || ' ' || data FROM propchanges UNION ALL "
                         "SELECT 'fwd ' || ticketid || ' ' || fwdto FROM forward ORDER BY 1"),
                  c.pendingAfter);
        EXPECT_TRUE(host.Boxes().empty()) << "nothing failed: the new change simply stays";
    }
}

TEST_F(FlushTest, AnAcceptanceOfSomethingNotSentRemovesNothing) {
    Upload();
    Query("INSERT INTO replies VALUES (99, 'typed after the document was built', '', '')");
    // Ticket 99 was not in the document, so neither a reply verdict nor a billing verdict for it
    // may remove anything.
    Verdicts(Success("99", "reply", "") + Success("99", "billing", "1"));
    EXPECT_EQ(Column("SELECT count(*) FROM replies WHERE ticketid = 99"), std::vector<std::string>{"1"});
    EXPECT_TRUE(host.Boxes().empty());
}

// A verdict that names no pending row removes nothing; one that cannot be read at all is a failed
// removal and said so. A property change without a property is of no known property, and the
// ticket has no pending change of that kind.
TEST_F(FlushTest, AnUnknownVerdictKeepsItsRowAndWarns) {
    const std::u16string withoutData = u"<success><ticketid>" CD("12") "</ticketid><type>" CD("propchange") "</type></success>";
    const struct {
        std::u16string verdict;
        bool warns;
    } cases[] = {{Success("12", "Reply", ""), true}, {Success("12", "billing", "seven"), true}, {withoutData, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(dvx::String(c.verdict).ToUtf8());
        // Boxes accumulate across cases, so each case counts only the ones it adds.
        const std::size_t boxes = host.Boxes().size();
        // Ticket 13's status change rides along in every round; the first round accepts it, so it
        // is absent from the final list.
        Accept(c.verdict + Success("13", "propchange", "status"));
        ASSERT_EQ(host.Boxes().size(), boxes + (c.warns ? 1 : 0));
        if (!c.warns) continue;
        EXPECT_EQ(host.Boxes().back().title, u"Error");
        EXPECT_EQ(host.Boxes().back().text,
                  u"An error occurred while removing client side data entries. Some stale data may remain in your "
                  u"database.");
    }
    // After the three rounds, every row of ticket 12 is still queued.
    EXPECT_EQ(Pending(), (std::vector<std::string>{"bill 12/7", "bill 12/8", "del 12", "del 14", "fwd 12", "note 12", "prop 12/0", "prop 12/2", "reply 12"}));
}

TEST_F(FlushTest, AnAcceptedDeletionRemovesTheTicketsAttachmentFolder) {
    dvx::String folder;
    // With true the folder exists afterwards, as the files written next require. The returned path
    // ends in a separator, since names are appended to it directly.
    ASSERT_TRUE(TicketAttachmentFolder(u"D-14", true, folder));
    std::ofstream(folder.ToUtf8() + "a.txt") << "a";
    std::ofstream(folder.ToUtf8() + "b.png") << "b";
    dvx::String other;
    ASSERT_TRUE(TicketAttachmentFolder(u"D-12", true, other));
    std::ofstream(other.ToUtf8() + "keep.txt") << "k";

    // The deletion of ticket 14 reaches the folder of display id "D-14", the id Success gives that
    // ticket.
    Accept(Success("14", "delete", ""));
    EXPECT_FALSE(std::filesystem::exists(folder.ToUtf8()));
    EXPECT_TRUE(std::filesystem::exists(other.ToUtf8() + "keep.txt"));

    // A display id that is no plain name touches nothing.
    for (const char16_t* id : {u"D-12/..", u"..", u".", u""}) EXPECT_FALSE(RemoveTicketAttachmentFolder(id)) << dvx::ToUtf8(id);
    // The other ticket's file is still there after all the refused ids.
    EXPECT_TRUE(std::filesystem::exists(other.ToUtf8() + "keep.txt"));
}

}  // namespace
}  // namespace DorvexMobile::test
