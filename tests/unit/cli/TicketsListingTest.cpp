#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Printers.h"
#include "TempDir.h"
#include "cli/Command.h"
#include "exchange/LoginStorage.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// Two statuses, a priority and a staff member whose name holds a tab; values in CDATA, as the
// server sends them.
#define CD(text) u"<![CDATA[" text u"]]>"
constexpr const char16_t* kLogin =
    u"<login><sessionid>" CD("s") "</sessionid><version>" CD("1.0") "</version><staffid>" CD("1") "</staffid>"
    u"<status><ticketstatusid>" CD("1") "</ticketstatusid><title>" CD("Open") "</title></status>"
    u"<status><ticketstatusid>" CD("2") "</ticketstatusid><title>" CD("On Hold") "</title></status>"
    u"<priority><priorityid>" CD("1") "</priorityid><title>" CD("Low") "</title></priority>"
    u"<staff><staffid>" CD("4") "</staffid><fullname>" CD("Ann\tLee") "</fullname></staff>"
    u"<tree></tree></login>";
#undef CD

struct Ticket {
    std::int32_t id;
    std::string displayId;
    std::int32_t status, priority, owner;
    std::string fullname;  // the creator, sort key 1
    std::string subject;
    bool nullSubject = false;
};

struct RunResult {
    int status;
    std::string out, err;
};

// A profile with a database and a stored login answer, and `dorvex` run in this process.
class TicketsListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateSchema(DefaultDatabasePath()));
        ASSERT_TRUE(WriteConfiguredPath(DefaultDatabasePath()));
        ASSERT_TRUE(SaveLoginXML(kLogin));
        ASSERT_TRUE(db_.Open(DefaultDatabasePath()));
    }

    void Insert(const std::vector<Ticket>& tickets) {
        SQLiteTransaction transaction(db_);
        SQLiteStatement insert;
        ASSERT_EQ(db_.Prepare(u"INSERT INTO tickets (ticketid, ticketdisplayid, ticketstatusid, priorityid, "
                              u"ownerstaffid, fullname, subject, dateline) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?1)",
                              insert),
                  0);
        for (const Ticket& t : tickets) {
            insert.BindInt(1, t.id);
            insert.BindUtf8(2, t.displayId);
            insert.BindInt(3, t.status);
            insert.BindInt(4, t.priority);
            insert.BindInt(5, t.owner);
            insert.BindUtf8(6, t.fullname);
            if (t.nullSubject) insert.BindNull(7);
            else insert.BindUtf8(7, t.subject);
            bool failed = false;
            while (insert.NextRow(failed)) {
            }
            ASSERT_FALSE(failed) << t.id;
            insert.Reset();
        }
        ASSERT_TRUE(transaction.Commit());
    }

    static RunResult Run(const std::vector<std::string>& words) {
        std::istringstream in;
        std::ostringstream out, err;
        Terminal terminal(in, out, err, false, false, false);
        const int status = RunDorvex(words, terminal);
        return {status, out.str(), err.str()};
    }

    test::IsolatedProfile profile_;
    SQLite db_;
};

TEST_F(TicketsListingTest, EachTicketIsOneLineOfFiveCellsWithNamesForIds) {
    Insert({
        {1, "A-1", 1, 1, 4, "", "Printer jams"},
        {2, "A-2", 2, 1, 0, "", "tab\there, line\nbreak and\r\nboth"},
        {3, "A-3", 9, 7, 8, "", "", true},  // ids the login answer does not list; no subject
        {4, "A-4", 1, 1, 4, "", "Caf\xC3\xA9 \xE6\x89\x93\xE5\x8D\xB0 \xF0\x9F\x98\x80"},
    });
    const RunResult r = Run({"tickets", "--all", "--sort", "0", "--asc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "A-1\tOpen\tLow\tAnn Lee\tPrinter jams\n"
              "A-2\tOn Hold\tLow\t- Unassigned -\ttab here, line break and  both\n"
              "A-3\t9\t7\t8\t\n"
              "A-4\tOpen\tLow\tAnn Lee\tCaf\xC3\xA9 \xE6\x89\x93\xE5\x8D\xB0 \xF0\x9F\x98\x80\n");
}

// The listing is held whole until the last row; a long one spans many blocks, and a line can be
// longer than the room a block keeps for one.
TEST_F(TicketsListingTest, ALongListingIsPrintedWholeAndInOrder) {
    std::vector<Ticket> tickets;
    std::string expected;
    for (std::int32_t id = 1; id <= 6000; ++id) {
        const std::size_t length = id % 97 == 0 ? 5000 : static_cast<std::size_t>(id % 600);
        Ticket t{id, "T-" + std::to_string(id), 1 + id % 2, 1, id % 3 == 0 ? 0 : 4, "",
                 std::string(length, static_cast<char>('a' + id % 26))};
        expected += t.displayId + (t.status == 1 ? "\tOpen" : "\tOn Hold") + "\tLow" +
                    (t.owner == 0 ? "\t- Unassigned -\t" : "\tAnn Lee\t") + t.subject + "\n";
        tickets.push_back(std::move(t));
    }
    Insert(tickets);
    const RunResult r = Run({"tickets", "--all", "--sort", "0", "--asc"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GT(expected.size(), 2u * 1024 * 1024);
    EXPECT_TRUE(r.out == expected) << "printed " << r.out.size() << " bytes of " << expected.size();
}

}  // namespace
}  // namespace dvx::cli
