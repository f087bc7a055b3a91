/*
 * Tests the two ways the window opens a ticket: by the id of a list row, and by the text typed
 * into Find Ticket. Each case runs against a new database in an isolated profile holding two
 * tickets. It compares the success flag, the ticket id found and the boxes the scripted host
 * showed, each as one "Title: text" line. A second test removes the configured database path and
 * expects both lookups to fail with the same error box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "app/TicketLookup.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// Each box is flattened to "Title: text" in UTF-8, so the expected boxes compare as one vector of
// plain strings.
std::vector<std::string> Boxes(const ScriptedHost& host) {
    std::vector<std::string> texts;
    for (const auto& box : host.Boxes()) texts.push_back(box.title.ToUtf8() + ": " + box.text.ToUtf8());
    return texts;
}

// The window opens a ticket of its list by id, and Find Ticket by what the user typed: each ends
// with the ticket or with the box the user sees, and never both.
class TicketLookupTest : public ::testing::Test {
protected:
    // The schema is created at the default path and that path is written to the settings, so the
    // lookups find it. The display ids differ in letter case ('Abc-103', 'ABC-104'), which lets
    // the typed cases show that case does not matter.
    void SetUp() override {
        const String path = DefaultDatabasePath();
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(WriteConfiguredPath(path));
        SQLite db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.Exec(u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (1, 'Abc-103');"
                            u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (2, 'ABC-104')"));
    }

    // Keeps the settings and the database of each test inside a profile of its own.
    IsolatedProfile profile_;
};

TEST_F(TicketLookupTest, OpeningGivesTheTicketOrTellsWhy) {
    const struct {
        const char* name;
        bool typed;  // Find Ticket; otherwise a row of the list
        std::int32_t rowId;
        const char16_t* text;
        std::int32_t found;  // -1: none
        std::vector<std::string> boxes;
    } cases[] = {
        {"a row", false, 2, u"", 2, {}},
        {"a row gone since the list was filled", false, 7, u"", -1, {"Error: Failed to query database."}},
        {"typed as the list shows it", true, 0, u"Abc-103", 1, {}},
        {"typed with spaces and in other letters", true, 0, u" abc-104\t", 2, {}},
        {"typed but unknown", true, 0, u"abc-10", -1, {"Alert: A ticket with the ID 'abc-10' was not found."}},
    };
    // Every case gets a new host, so boxes from one case never reach the next case's comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        TicketRecord ticket;
        const bool ok =
            c.typed ? FindTicketForOpening(host, c.text, ticket) : LoadTicketForOpening(host, c.rowId, ticket);
        EXPECT_EQ(ok, c.found != -1);
        // The ticket is read only on success; -1 stands for "none" on both sides of the
        // comparison.
        EXPECT_EQ(ok ? ticket.ticketid : -1, c.found);
        EXPECT_EQ(Boxes(host), c.boxes);
    }
}

TEST_F(TicketLookupTest, WithoutADatabaseSettingBothSayWhereItFailed) {
    RegistryKey key;
    ASSERT_TRUE(key.Open());
    // With the path value gone, both lookups stop before any query and show the same box, checked
    // as two identical lines below.
    ASSERT_TRUE(key.DeleteValue(Settings::kDatabasePath));
    ScriptedHost host;
    TicketRecord ticket;
    EXPECT_FALSE(LoadTicketForOpening(host, 1, ticket));
    EXPECT_FALSE(FindTicketForOpening(host, u"Abc-103", ticket));
    EXPECT_EQ(Boxes(host), (std::vector<std::string>{"Error: Unable to get database location from registry!",
                                                 "Error: Unable to get database location from registry!"}));
}

}  // namespace
}  // namespace dvx::test
