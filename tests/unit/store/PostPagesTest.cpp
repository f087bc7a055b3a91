/*
 * Checks reading ticket posts one page at a time, counting a ticket's posts and the page count
 * derived from it, and reading posts, notes and billing rows by column position. Page contents
 * follow the order the rows were written in, and a missing table makes each reader report failure.
 */
#include "store/PostPages.h"

#include <gtest/gtest.h>

#include <string>

#include "StoreFixture.h"

namespace DorvexMobile {
namespace {

class PostPagesTest : public dvx::test::StoreTest {
protected:
    // Writes count posts with consecutive ids in one transaction; every post has the same
    // dateline, 100, so page order cannot come from the date.
    void AddPosts(int ticketid, int count, int firstId) {
        std::string sql = "BEGIN;";
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(firstId + i);
            sql += "INSERT INTO ticketposts VALUES (" + std::to_string(ticketid) + "," + id + ",100,'d','n','e',0,0,0,0,1,0,0,'post " +
                   id + "');";
        }
        ASSERT_TRUE(db_.Exec(dvx::String::FromUtf8(sql + "COMMIT;")));
    }

    std::vector<int> PageIds(int ticketid, int page, int perPage) {
        std::vector<tagTICKETPOST> posts;
        EXPECT_TRUE(ReadTicketPostPage(db_, ticketid, page, perPage, posts));
        std::vector<int> ids;
        for (const tagTICKETPOST& post : posts) ids.push_back(post.ticketpostid);
        return ids;
    }
};

TEST_F(PostPagesTest, PagesFollowTheStoredOrderAndLeaveOtherTicketsOut) {
    // Ids written out of order: the page follows the order of writing, not the id.
    AddPosts(7, 6, 50);
    AddPosts(8, 3, 10);
    // Ticket 7 now holds ids 50 to 55 followed by 1 to 6, with ticket 8's rows written in between.
    AddPosts(7, 6, 1);
    struct Case {
        int page, perPage;
        std::vector<int> ids;
    } cases[] = {
        {1, 5, {50, 51, 52, 53, 54}},
        {0, 5, {50, 51, 52, 53, 54}},  // page 0 is the first page
        {2, 5, {55, 1, 2, 3, 4}},
        {3, 5, {5, 6}},
        {4, 5, {}},
        {1, 12, {50, 51, 52, 53, 54, 55, 1, 2, 3, 4, 5, 6}},
    };
    // Page p of n rows skips (p - 1) * n rows of ticket 7 in written order: page 2 of 5 skips five
    // and gives 55, 1, 2, 3, 4, page 3 gives the last two, and page 4 is empty.
    for (const Case& c : cases) EXPECT_EQ(PageIds(7, c.page, c.perPage), c.ids) << c.page << "/" << c.perPage;
    int count = -1;
    ASSERT_TRUE(CountTicketPosts(db_, 7, count));
    EXPECT_EQ(count, 12);
    ASSERT_TRUE(CountTicketPosts(db_, 99, count));
    EXPECT_EQ(count, 0);
}

TEST(PostPageCount, RoundsUp) {
    struct Case {
        int count, perPage, pages;
    } cases[] = {{12, 5, 3}, {10, 5, 2}, {5, 5, 1}, {1, 5, 1}, {0, 5, 0}, {2000, 50, 40}, {3, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PostPageCount(c.count, c.perPage), c.pages) << c.count << "/" << c.perPage;
}

TEST_F(PostPagesTest, ColumnsAreReadByPosition) {
    // Rows are inserted without column names, so each value lands by position and the reads below
    // check which position feeds which field.
    ASSERT_TRUE(db_.Exec(
        u"INSERT INTO ticketposts VALUES (3,9,1167696300,'2 Jan 2007','Ann Lee','ann@example.com',1,2,4,5,3,1,6,"
        u"'Hello\r\nthere');"
        u"INSERT INTO notes VALUES (3,1,10,'Bob','first','ticketnote');"
        u"INSERT INTO notes VALUES (3,2,11,'Bob','second','usernote');"
        u"INSERT INTO notes VALUES (3,3,12,'Bob','third','other');"
        u"INSERT INTO notes VALUES (4,4,13,'Bob','not this ticket','ticketnote');"
        u"INSERT INTO billing VALUES (3,77,20,'Cy',75,60,'fixed it');"));
    std::vector<tagTICKETPOST> posts;
    ASSERT_TRUE(ReadTicketPostPage(db_, 3, 1, 5, posts));
    ASSERT_EQ(posts.size(), 1u);
    const tagTICKETPOST& p = posts[0];
    EXPECT_EQ(p.ticketpostid, 9);
    EXPECT_EQ(p.dateline, 1167696300);
    EXPECT_EQ(p.displaydate, u"2 Jan 2007");
    EXPECT_EQ(p.fullname, u"Ann Lee");
    EXPECT_EQ(p.email, u"ann@example.com");
    EXPECT_TRUE(p.hasattachments);
    EXPECT_FALSE(p.edited);  // 2 is not 1
    EXPECT_EQ(p.editedbystaffid, 4);
    EXPECT_EQ(p.editeddateline, 5);
    EXPECT_EQ(p.creator, 3);
    EXPECT_TRUE(p.isemailed);
    EXPECT_EQ(p.staffid, 6);
    EXPECT_EQ(p.contents, u"Hello\r\nthere");

    std::vector<tagNOTE> notes;
    ASSERT_TRUE(ReadTicketNotes(db_, 3, notes));
    ASSERT_EQ(notes.size(), 3u);
    // The note type comes from its text: 'ticketnote', 'usernote', and any other text as
    // kOtherNote; the note on ticket 4 is left out.
    EXPECT_EQ(notes[0].type, kTicketNote);
    EXPECT_EQ(notes[1].type, kUserNote);
    EXPECT_EQ(notes[2].type, kOtherNote);
    EXPECT_EQ(notes[1].contents, u"second");

    std::vector<tagTIMETRACK> billing;
    ASSERT_TRUE(ReadTicketBilling(db_, 3, billing));
    ASSERT_EQ(billing.size(), 1u);
    EXPECT_EQ(billing[0].timetrackid, 77);
    EXPECT_EQ(billing[0].creatorname, u"Cy");
    EXPECT_EQ(billing[0].timespent, 75);
    EXPECT_EQ(billing[0].timebillable, 60);
    EXPECT_EQ(billing[0].notes, u"fixed it");
}

// With the tables dropped, every reader returns false rather than an empty result.
TEST_F(PostPagesTest, AMissingTableIsAFailure) {
    ASSERT_TRUE(db_.Exec(u"DROP TABLE notes; DROP TABLE billing; DROP TABLE ticketposts;"));
    std::vector<tagNOTE> notes;
    std::vector<tagTIMETRACK> billing;
    std::vector<tagTICKETPOST> posts;
    int count = 0;
    EXPECT_FALSE(ReadTicketNotes(db_, 1, notes));
    EXPECT_FALSE(ReadTicketBilling(db_, 1, billing));
    EXPECT_FALSE(ReadTicketPostPage(db_, 1, 1, 5, posts));
    EXPECT_FALSE(CountTicketPosts(db_, 1, count));
}

}  // namespace
}  // namespace DorvexMobile
