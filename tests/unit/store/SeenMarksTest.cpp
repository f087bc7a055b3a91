#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "store/SeenMarks.h"
#include "store/SideFile.h"

namespace DorvexMobile::test {
namespace {

using dvx::String;

// The user (staff member 5, "Pat Doe") saw every ticket at activity 100; the download brought
// activity 200, and the rows below. Whether the mark follows decides whether the ticket is new.
TEST(OwnActivity, OnlyTheUsersOwnPostsAndNotesSinceTheMarkPassForSeen) {
    struct Case {
        const char* name;
        const char* rows;                     // posts and notes of ticket 1 besides the user's reply at 200
        bool marked = true;                   // the ticket had a mark
        std::optional<std::int64_t> expected;  // the mark afterwards
    };
    const Case cases[] = {
        {"the user's reply alone", "", true, 200},
        {"the user's note beside it", "INSERT INTO notes VALUES (1, 1, 180, 'Pat Doe', 'n', 'ticket')", true, 200},
        {"a client's post since the mark", "INSERT INTO ticketposts(ticketid, ticketpostid, dateline, staffid) VALUES (1, 2, 150, 0)",
         true, 100},
        {"a colleague's post since the mark",
         "INSERT INTO ticketposts(ticketid, ticketpostid, dateline, staffid) VALUES (1, 2, 190, 6)", true, 100},
        {"a colleague's note since the mark", "INSERT INTO notes VALUES (1, 1, 150, 'Sam Roe', 'n', 'ticket')", true,
         100},
        {"a client's post before the mark",
         "INSERT INTO ticketposts(ticketid, ticketpostid, dateline, staffid) VALUES (1, 2, 90, 0)", true, 200},
        {"a ticket the user never saw", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dvx::test::TempDir dir;
        const String path = dvx::test::PathIn(dir, "dm.db");
        ASSERT_TRUE(CreateSchema(path));
        dvx::SQLite db, side;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(OpenSideFile(path, side));
        ASSERT_TRUE(db.Exec(u"INSERT INTO tickets(ticketid, lastactivity) VALUES (1, 200), (2, 200)"));
        ASSERT_TRUE(db.Exec(u"INSERT INTO ticketposts(ticketid, ticketpostid, dateline, staffid) VALUES (1, 1, 200, 5)"));
        // Another ticket's strangers never count for this one.
        ASSERT_TRUE(db.Exec(u"INSERT INTO ticketposts(ticketid, ticketpostid, dateline, staffid) VALUES (2, 9, 200, 0)"));
        if (*c.rows) {
            ASSERT_TRUE(db.Exec(String::FromUtf8(c.rows).c_str()));
        }
        if (c.marked) {
            ASSERT_TRUE(SeenMarks::MarkSeen(side, 1, 100));
        }
        ASSERT_TRUE(SeenMarks::MarkSeen(side, 2, 100));

        EXPECT_TRUE(SeenMarks::MarkOwnActivitySeen(db, side, {1, 2}, 5, String(u"Pat Doe")));
        const std::int64_t mark = dvx::test::QueryNumber(side, u"SELECT lastactivity FROM seen_marks WHERE ticketid = 1");
        EXPECT_EQ(mark, c.expected.value_or(-999));
        EXPECT_EQ(dvx::test::QueryNumber(side, u"SELECT lastactivity FROM seen_marks WHERE ticketid = 2"), 100)
            << "a client's post is news";
    }
}

}  // namespace
}  // namespace DorvexMobile::test
