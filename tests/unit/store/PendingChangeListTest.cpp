/*
 * Checks the list of queued changes shown to the user. StoreChange queues each kind into its own
 * table; ReadPendingChanges turns the rows into entries with a display id, a kind label, a listing
 * text, an action number, a ticket id and a data value, in a fixed table order;
 * RemovePendingChange deletes the one row an entry stands for. ShortenedForList and PropertyTitle,
 * which produce the listing texts, are tested alone. Failing, changed and closed databases are
 * covered too, and several tests check that no transaction is left open afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/PendingChangeList.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

class PendingChangeListTest : public StoreTest {
protected:
    // Inserts a ticket row so entries for it can show its display id; ticket 8 is never inserted,
    // so its entry's display id is empty.
    void Ticket(std::int32_t ticketid, const char* displayId) {
        std::u16string sql = u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (";
        sql += String::FromUtf8(std::to_string(ticketid)).View();
        sql += u",'";
        sql += String::FromUtf8(displayId).View();
        sql += u"')";
        ASSERT_TRUE(db_.Exec(sql.c_str()));
    }
    void Queue(const PendingChange& change) { ASSERT_TRUE(StoreChange(change, db_)); }
    std::vector<PendingChangeEntry> Read() {
        std::vector<PendingChangeEntry> entries;
        EXPECT_TRUE(ReadPendingChanges(db_, entries));
        return entries;
    }
    // "id|Action Type|Data|action|ticketid|data" of every entry, in order.
    static std::vector<std::string> Rows(const std::vector<PendingChangeEntry>& entries) {
        std::vector<std::string> rows;
        for (const PendingChangeEntry& e : entries)
            rows.push_back(e.displayId.ToUtf8() + "|" + e.actionType.ToUtf8() + "|" + e.dataText.ToUtf8() + "|" +
                           std::to_string(e.action) + "|" + std::to_string(e.ticketid) + "|" + std::to_string(e.data));
        return rows;
    }
    // Returns the first entry with that action and data value; when none matches it records a test
    // failure and falls back to the first entry.
    const PendingChangeEntry& Find(const std::vector<PendingChangeEntry>& entries, int action, std::int32_t data) {
        for (const PendingChangeEntry& e : entries)
            if (e.action == action && e.data == data) return e;
        ADD_FAILURE() << "no entry " << action << "/" << data;
        return entries.front();
    }
};

tagREPLY Reply(std::int32_t ticket, const char16_t* text) {
    tagREPLY r;
    r.ticketid = ticket;
    r.contents = text;
    return r;
}
tagNEWNOTE Note(std::int32_t ticket, const char16_t* text) {
    tagNEWNOTE n;
    n.ticketid = ticket;
    n.contents = text;
    n.type = 0;
    return n;
}
tagBILLABLE Billing(std::int32_t ticket, std::int32_t billingid, const char16_t* notes) {
    tagBILLABLE b;
    b.ticketid = ticket;
    b.billingid = billingid;
    b.notes = notes;
    return b;
}
tagPROPCHANGE Prop(std::int32_t ticket, std::int32_t type, std::int32_t data) {
    tagPROPCHANGE p;
    p.ticketid = ticket;
    p.type = type;
    p.data = data;
    return p;
}
tagFORWARD Forward(std::int32_t ticket, const char16_t* to) {
    tagFORWARD f;
    f.ticketid = ticket;
    f.fwdto = to;
    f.contents = u"fyi";
    return f;
}
tagDELETE Deletion(std::int32_t ticket) {
    tagDELETE d;
    d.ticketid = ticket;
    return d;
}

// Changes are queued in the reverse of the expected order, so the result shows the list is ordered
// by table (replies, notes, forwards, property changes, billing, deletions), not by queue time.
// Replies over 25 characters are cut with "..."; the forward's address and the billing notes stay
// whole; property type 9 is titled INVALID and a deletion shows "n/a".
TEST_F(PendingChangeListTest, EveryTableInTheManagersOrderWithItsTexts) {
    Ticket(7, "ABC-7");
    Queue(Deletion(7));
    Queue(Billing(7, 3, u"Two hours on site, travel included both ways"));
    Queue(Prop(7, PROPERTY_STATUS, 2));
    Queue(Prop(7, 9, 1));
    Queue(Forward(7, u"someone.with.a.long.address@example.com"));
    Queue(Note(7, u"Customer called back"));
    Queue(Reply(7, u"Thanks, the printer works again"));
    Queue(Reply(8, u"Ticket 8 is no longer downloaded"));
    EXPECT_EQ(Rows(Read()), (std::vector<std::string>{
                                "ABC-7|Reply|Thanks, the printer works...|4|7|0",
                                "|Reply|Ticket 8 is no longer dow...|4|8|0",
                                "ABC-7|Note|Customer called back|5|7|0",
                                "ABC-7|Forward|someone.with.a.long.address@example.com|8|7|0",
                                "ABC-7|Propchange|Status|7|7|2",
                                "ABC-7|Propchange|INVALID|7|7|9",
                                "ABC-7|Billing|Two hours on site, travel included both ways|3|7|3",
                                "ABC-7|Delete|n/a|9|7|0",
                            }));
}

// Length is counted in characters, not UTF-16 units: 25 stay whole, and a longer text keeps its
// first 25 plus "...", e.g. 26 characters become the first 25 and "...".
TEST(ShortenedForList, TwentyFiveCharactersStayWhole) {
    const struct {
        const char16_t* text;
        const char16_t* listed;
    } cases[] = {
        {u"", u""},
        {u"exactly twenty-five chars", u"exactly twenty-five chars"},
        {u"exactly twenty-six chars!!", u"exactly twenty-six chars!..."},
        // 24 letters and an emoji are 25 characters (26 UTF-16 units): whole.
        {u"abcdefghijklmnopqrstuvwx\U0001F600", u"abcdefghijklmnopqrstuvwx\U0001F600"},
        // The 25th character is the emoji: it is kept whole, not split.
        {u"abcdefghijklmnopqrstuvwx\U0001F600z", u"abcdefghijklmnopqrstuvwx\U0001F600..."},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortenedForList(c.text), c.listed) << ToUtf8(c.text);
}

// Types 0 to 3 have names; any other value, 4 or negative, is INVALID.
TEST(PropertyTitle, TheFourPropertiesAndInvalid) {
    const std::pair<std::int32_t, const char16_t*> titles[] = {{0, u"Owner"},    {1, u"Department"}, {2, u"Status"},
                                                               {3, u"Priority"}, {4, u"INVALID"},    {-1, u"INVALID"}};
    for (const auto& [type, title] : titles) EXPECT_EQ(std::u16string(PropertyTitle(type)), title) << type;
}

// Each removal is checked against the table it touches: dropping billing 2 of ticket 7 leaves 7:1
// and 8:1, dropping the status change of ticket 7 leaves its owner change and ticket 8's status
// change, and dropping the note leaves the reply and deletion untouched.
TEST_F(PendingChangeListTest, RemovingAnEntryTakesOnlyItsOwnRow) {
    Queue(Reply(7, u"reply"));
    Queue(Note(7, u"note"));
    Queue(Deletion(7));
    Queue(Billing(7, 1, u"first"));
    Queue(Billing(7, 2, u"second"));
    Queue(Billing(8, 1, u"other ticket"));
    Queue(Prop(7, PROPERTY_OWNER, 5));
    Queue(Prop(7, PROPERTY_STATUS, 2));
    Queue(Prop(8, PROPERTY_STATUS, 2));
    const std::vector<PendingChangeEntry> entries = Read();

    ASSERT_TRUE(RemovePendingChange(db_, Find(entries, ACTION_BILLING, 2)));
    EXPECT_EQ(QueryText(db_, u"SELECT group_concat(ticketid || ':' || billingid) FROM billable"), "7:1,8:1");
    ASSERT_TRUE(RemovePendingChange(db_, Find(entries, ACTION_PROPCHANGE, PROPERTY_STATUS)));
    EXPECT_EQ(QueryText(db_, u"SELECT group_concat(ticketid || ':' || type) FROM propchanges"), "7:0,8:2");
    ASSERT_TRUE(RemovePendingChange(db_, Find(entries, ACTION_NOTE, 0)));
    EXPECT_EQ(Count(u"newnotes"), 0);
    EXPECT_EQ(Count(u"replies"), 1);
    EXPECT_EQ(Count(u"deletes"), 1);
}

// After the second Reply for ticket 7, the replies table holds only the newer text, so removing
// the entry read earlier fails and the newer reply survives.
TEST_F(PendingChangeListTest, AChangeQueuedAgainSinceTheListWasReadIsKept) {
    Queue(Reply(7, u"the reply the user saw"));
    Queue(Billing(7, 1, u"seen"));
    const std::vector<PendingChangeEntry> entries = Read();
    // Meanwhile another process sent the reply and the user queued a new one from a terminal.
    Queue(Reply(7, u"a newer reply"));
    EXPECT_FALSE(RemovePendingChange(db_, Find(entries, ACTION_REPLY, 0)));
    EXPECT_EQ(QueryText(db_, u"SELECT contents FROM replies"), "a newer reply");
    // A change that a synchronisation has sent is no longer pending: removing it succeeds.
    ASSERT_TRUE(db_.Exec(u"DELETE FROM billable"));
    EXPECT_TRUE(RemovePendingChange(db_, Find(entries, ACTION_BILLING, 1)));
    EXPECT_FALSE(db_.InTransaction());
}

TEST_F(PendingChangeListTest, AnUnknownActionRemovesNothing) {
    Queue(Deletion(7));
    std::vector<PendingChangeEntry> entries = Read();
    ASSERT_EQ(entries.size(), 1u);
    // 6 + 100 is an action value that no table answers to, so removal must fail and leave the
    // deletion row in place.
    entries[0].action = 6 + 100;
    EXPECT_FALSE(RemovePendingChange(db_, entries[0]));
    EXPECT_EQ(Count(u"deletes"), 1);
    EXPECT_FALSE(db_.InTransaction());
}

// Dropping the forward table makes the read fail at that table; the reply and note read before it
// are kept in order, and nothing comes after.
TEST_F(PendingChangeListTest, AFailingQueryEndsTheListWithWhatWasRead) {
    Queue(Reply(7, u"reply"));
    Queue(Note(7, u"note"));
    Queue(Deletion(7));
    ASSERT_TRUE(db_.Exec(u"DROP TABLE forward"));
    std::vector<PendingChangeEntry> entries;
    EXPECT_FALSE(ReadPendingChanges(db_, entries));
    EXPECT_EQ(Rows(entries), (std::vector<std::string>{"|Reply|reply|4|7|0", "|Note|note|5|7|0"}));
    EXPECT_FALSE(db_.InTransaction());
}

TEST_F(PendingChangeListTest, AClosedConnectionReadsAndRemovesNothing) {
    // A default-constructed SQLite is never opened, so both reading and removing must fail on it.
    SQLite closed;
    std::vector<PendingChangeEntry> entries;
    EXPECT_FALSE(ReadPendingChanges(closed, entries));
    PendingChangeEntry entry;
    entry.change = Deletion(1);
    entry.action = ACTION_DELETE;
    entry.ticketid = 1;
    EXPECT_FALSE(RemovePendingChange(closed, entry));
}

}  // namespace
}  // namespace dvx::test
