// Uploaded changes applied to the desk, and the verdicts that come back.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <vector>

#include "server/Codec.h"
#include "server/Desk.h"
#include "server/PushDocument.h"
#include "server/Seed.h"

namespace dvx::server {
namespace {

// A fixed clock passed to both seeding and ApplyPush, so stored datelines can be compared exactly.
constexpr int64_t kNow = 1796000000;

// Puts text into a CDATA section unchanged; none of the values used in this file contain "]]>".
std::string Value(const std::string& name, const std::string& text) {
    return "<" + name + "><![CDATA[" + text + "]]></" + name + ">";
}

// Builds one change element. Each name/value pair becomes a CDATA child in the given order, and
// extra raw markup, such as attachments, follows them.
std::string Change(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& values,
                   const std::string& extra = "") {
    std::string xml = "<" + kind + ">";
    for (const auto& [name, text] : values) xml += Value(name, text);
    return xml + extra + "</" + kind + ">";
}

// An attachment as the device sends it: Base64 blocks of 10240 bytes, each ended by ";".
std::string AttachmentXml(const std::string& path, const std::string& data, const std::string& md5) {
    std::string contents;
    // Each block is encoded on its own. A 10241-byte file gives two blocks, of 10240 and 1 bytes.
    // An empty file gives no block and empty contents.
    for (size_t pos = 0; pos < data.size(); pos += 10240) contents += Base64Encode(data.substr(pos, 10240)) + ";";
    return "<attachment>" + Value("filename", path) + Value("contents", contents) + Value("md5", md5) + "</attachment>";
}

// ApplyPush's answer in a form tests can check: the success and error counts as text, plus one
// item per success or error element.
struct Verdicts {
    std::string successes, errors;
    struct Item {
        bool accepted;
        std::string ticketid, displayid, type, text;
    };
    std::vector<Item> items;
};

// Parses an answer, keeping success and error elements in document order and skipping every other
// child, such as the count elements.
Verdicts Read(const std::string& answer) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
    pugi::xml_node root = doc.document_element();
    // text().get() reads the first character-data child, CDATA included, so values come back
    // without their section markers.
    Verdicts v{root.child("successes").text().get(), root.child("errors").text().get(), {}};
    for (pugi::xml_node n : root.children()) {
        std::string name = n.name();
        if (name == "success") {
            v.items.push_back({true, n.child("ticketid").text().get(), n.child("ticketdisplayid").text().get(),
                               n.child("type").text().get(), n.child("data").text().get()});
        } else if (name == "error") {
            // An error carries no ticketid; it names the ticket only by display id and gives a
            // message in place of data.
            v.items.push_back({false, "", n.child("ticketdisplayid").text().get(), n.child("type").text().get(),
                               n.child("message").text().get()});
        }
    }
    return v;
}

class ServerPush : public ::testing::Test {
protected:
    // Each test starts from a freshly seeded desk, so what one test changes never reaches another.
    void SetUp() override { SeedDemo(desk, kNow); }

    // Staff 1 pushes unless told otherwise, and the changes are wrapped in the mobile root
    // element.
    Verdicts Push(const std::string& changes, int staffid = 1) {
        return Read(ApplyPush(desk, staffid, "<mobile>" + changes + "</mobile>", kNow));
    }

    // A ticket the demo member (staff 1) may change, and one it may not.
    int Mine() const { return desk.TicketsFor(1).front()->ticketid; }
    // Returns a ticket in department 4 that is owned by someone other than staff 1, or 0 if the
    // seed has none; the rejection cases expect staff 1 to be refused on it.
    int NotMine() const {
        for (const auto& [id, t] : desk.tickets) {
            if (t.departmentid == 4 && t.ownerstaffid != 1) return id;
        }
        return 0;
    }

    Desk desk;
};

TEST_F(ServerPush, EmptyPushGivesEmptyVerdicts) {
    Verdicts v = Push("");
    EXPECT_EQ(v.successes, "0");
    EXPECT_EQ(v.errors, "0");
    EXPECT_TRUE(v.items.empty());
}

TEST_F(ServerPush, EachKindOfChangeIsAppliedWithItsData) {
    // Counts are taken before the push, so the checks below measure only what this push added.
    int id = Mine();
    std::string display = desk.FindTicket(id)->displayid;
    size_t posts = desk.FindTicket(id)->posts.size();
    size_t notes = desk.FindTicket(id)->notes.size();
    size_t billing = desk.FindTicket(id)->billing.size();

    // Six changes of five kinds go in one document. Verdicts come back in the same order, so
    // v.items[i] answers the i-th change.
    Verdicts v = Push(Change("reply", {{"ticketid", std::to_string(id)}, {"contents", "Thanks, Zoë — it's fixed."}}) +
                      Change("note", {{"ticketid", std::to_string(id)}, {"type", "user"}, {"contents", "VIP"}}) +
                      Change("billing", {{"ticketid", std::to_string(id)}, {"billingid", "7"}, {"workerid", "4"},
                                         {"timespent", "90"}, {"timebillable", "60"}, {"notes", "call"}}) +
                      Change("propchange", {{"ticketid", std::to_string(id)}, {"type", "status"}, {"data", "3"}}) +
                      Change("propchange", {{"ticketid", std::to_string(id)}, {"type", "owner"}, {"data", "0"}}) +
                      Change("forward", {{"ticketid", std::to_string(id)}, {"fwdto", "boss@example.com"},
                                         {"contents", "FYI"}, {"quote", "1"}}));
    ASSERT_EQ(v.items.size(), 6u);
    EXPECT_EQ(v.successes, "6");
    EXPECT_EQ(v.errors, "0");
    for (const auto& item : v.items) {
        EXPECT_TRUE(item.accepted) << item.type << ": " << item.text;
        EXPECT_EQ(item.ticketid, std::to_string(id));
        EXPECT_EQ(item.displayid, display);
    }
    const Ticket& t = *desk.FindTicket(id);
    ASSERT_EQ(t.posts.size(), posts + 1);
    EXPECT_EQ(v.items[0].type, "reply");
    // A reply's verdict data is the id of the post it created.
    EXPECT_EQ(v.items[0].text, std::to_string(t.posts.back().id));
    EXPECT_EQ(t.posts.back().contents, "Thanks, Zoë — it's fixed.");
    EXPECT_EQ(t.posts.back().creator, "staff");
    EXPECT_EQ(t.posts.back().dateline, kNow);
    // The last replier becomes the name of the staff member who pushed.
    EXPECT_EQ(t.lastreplier, "Alex Morgan");

    ASSERT_EQ(t.notes.size(), notes + 1);
    EXPECT_EQ(t.notes.back().type, "user");

    ASSERT_EQ(t.billing.size(), billing + 1);
    EXPECT_EQ(v.items[2].text, "7");  // the device's billing id, which it removes from its queue
    // The billing entry's creator comes from workerid 4, not from the staff member who pushed.
    EXPECT_EQ(t.billing.back().creatorname, "Priya Raman");
    EXPECT_EQ(t.billing.back().timespent, 90);

    EXPECT_EQ(v.items[3].text, "status");  // the property's name, which the device turns into its code
    EXPECT_EQ(t.statusid, 3);
    // Owner data "0" is accepted and sets ownerstaffid to 0, while "42" is refused below, so 0 is
    // not handled as an unknown staff id.
    EXPECT_EQ(t.ownerstaffid, 0);

    // A forward changes no ticket; it is recorded in desk.forwards, with quote set from "1".
    ASSERT_EQ(desk.forwards.size(), 1u);
    EXPECT_EQ(desk.forwards[0].to, "boss@example.com");
    EXPECT_TRUE(desk.forwards[0].quote);
}

TEST_F(ServerPush, DeletionRemovesTheTicket) {
    int id = Mine();
    Verdicts v = Push(Change("delete", {{"ticketid", std::to_string(id)}}));
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_TRUE(v.items[0].accepted);
    EXPECT_EQ(v.items[0].type, "delete");
    // Once deleted, the ticket is no longer found at all.
    EXPECT_EQ(desk.FindTicket(id), nullptr);
}

TEST_F(ServerPush, RejectedChangesLeaveTheDeskAlone) {
    std::string mine = std::to_string(Mine());
    // A copy, so that later pushes cannot change the values compared at the end.
    const Ticket before = *desk.FindTicket(Mine());
    // Each case is pushed alone and must come back as one error of its own type, with reasonPart
    // inside the message.
    struct Case {
        std::string change;
        std::string type;
        std::string reasonPart;
    } cases[] = {
        {Change("reply", {{"ticketid", "99999"}, {"contents", "x"}}), "reply", "does not exist"},
        {Change("reply", {{"ticketid", "twelve"}, {"contents", "x"}}), "reply", "ticketid"},
        {Change("reply", {{"ticketid", mine}, {"contents", ""}}), "reply", "empty"},
        {Change("reply", {{"ticketid", std::to_string(NotMine())}, {"contents", "x"}}), "reply", "not allowed"},
        {Change("note", {{"ticketid", mine}, {"type", "Ticket"}, {"contents", "x"}}), "note", "note type"},
        {Change("billing", {{"ticketid", mine}, {"billingid", "1"}, {"workerid", "77"}, {"timespent", "1"},
                            {"timebillable", "1"}}), "billing", "Staff member #77"},
        {Change("billing", {{"ticketid", mine}, {"billingid", "1"}, {"workerid", "1"}, {"timespent", "-5"},
                            {"timebillable", "1"}}), "billing", "negative"},
        {Change("propchange", {{"ticketid", mine}, {"type", "department"}, {"data", "42"}}), "propchange", "Department #42"},
        {Change("propchange", {{"ticketid", mine}, {"type", "status"}, {"data", "42"}}), "propchange", "Status #42"},
        {Change("propchange", {{"ticketid", mine}, {"type", "priority"}, {"data", "42"}}), "propchange", "Priority #42"},
        {Change("propchange", {{"ticketid", mine}, {"type", "owner"}, {"data", "42"}}), "propchange", "Staff member #42"},
        {Change("propchange", {{"ticketid", mine}, {"type", "colour"}, {"data", "1"}}), "propchange", "Unknown property"},
        {Change("forward", {{"ticketid", mine}, {"fwdto", ""}, {"contents", "x"}}), "forward", "recipient"},
        {Change("delete", {{"ticketid", "99999"}}), "delete", "does not exist"},
        {Change("escalate", {{"ticketid", mine}}), "escalate", "Unknown change"},
    };
    // All fifteen cases run against the same desk, so the checks after the loop show that no
    // rejected change left a trace.
    for (const Case& c : cases) {
        Verdicts v = Push(c.change);
        ASSERT_EQ(v.items.size(), 1u) << c.change;
        EXPECT_FALSE(v.items[0].accepted) << c.change;
        // Each Push is a separate document with one change, so errors is always "1" here.
        EXPECT_EQ(v.errors, "1");
        EXPECT_EQ(v.items[0].type, c.type);
        EXPECT_NE(v.items[0].text.find(c.reasonPart), std::string::npos) << v.items[0].text;
    }
    const Ticket& after = *desk.FindTicket(Mine());
    EXPECT_EQ(after.posts.size(), before.posts.size());
    EXPECT_EQ(after.notes.size(), before.notes.size());
    EXPECT_EQ(after.billing.size(), before.billing.size());
    EXPECT_EQ(after.departmentid, before.departmentid);
    EXPECT_EQ(after.ownerstaffid, before.ownerstaffid);
    // The only forward was the one with an empty recipient, so nothing may be recorded.
    EXPECT_TRUE(desk.forwards.empty());
}

TEST_F(ServerPush, ErrorNamesTheTicketByDisplayIdWhenKnown) {
    // The first note is for a ticket that exists but isn't staff 1's, and the second is for one
    // that does not exist.
    int theirs = NotMine();
    Verdicts v = Push(Change("note", {{"ticketid", std::to_string(theirs)}, {"type", "ticket"}, {"contents", "x"}}) +
                      Change("note", {{"ticketid", "99999"}, {"type", "ticket"}, {"contents", "x"}}));
    ASSERT_EQ(v.items.size(), 2u);
    // A ticket the desk knows is named by its display id; an unknown one falls back to the
    // ticketid text as sent.
    EXPECT_EQ(v.items[0].displayid, desk.FindTicket(theirs)->displayid);
    EXPECT_EQ(v.items[1].displayid, "99999");
}

TEST_F(ServerPush, ReplyAttachmentsAreDecodedCheckedAndStored) {
    int id = Mine();
    // Files sized at exactly one block, at two blocks and at no block at all cover the block
    // boundaries.
    std::string exact(10240, 'e');
    std::string larger;
    // Since 7 and 256 share no factor, i * 7 cut to a char cycles through all 256 byte values, not
    // just text.
    for (int i = 0; i < 10241; ++i) larger += static_cast<char>(i * 7);
    std::string empty;
    // All three files hang on one reply, and each path is in a different style: backslash folders,
    // slash folders and a drive prefix.
    Verdicts v = Push(Change("reply", {{"ticketid", std::to_string(id)}, {"contents", "files"}},
                             AttachmentXml("\\My Documents\\exact.txt", exact, Md5Hex(exact)) +
                                 AttachmentXml("/home/u/sketch 1.png", larger, Md5Hex(larger)) +
                                 AttachmentXml("C:empty.dat", empty, Md5Hex(empty))));
    ASSERT_EQ(v.items.size(), 1u);
    ASSERT_TRUE(v.items[0].accepted) << v.items[0].text;
    const Ticket& t = *desk.FindTicket(id);
    ASSERT_GE(t.attachments.size(), 3u);
    // The seed may already hold attachments, so this reply's files are the last three stored, in
    // upload order.
    const Attachment* stored = &t.attachments[t.attachments.size() - 3];
    EXPECT_EQ(stored[0].filename, "exact.txt");  // folders of the device's path are dropped
    EXPECT_EQ(stored[0].data, exact);
    EXPECT_EQ(stored[1].filename, "sketch 1.png");
    EXPECT_EQ(stored[1].data, larger);
    EXPECT_EQ(stored[2].filename, "empty.dat");
    EXPECT_TRUE(stored[2].data.empty());
    // The files are tied to the post the reply created, and that post is flagged as having
    // attachments.
    EXPECT_EQ(stored[0].postid, t.posts.back().id);
    EXPECT_TRUE(t.posts.back().hasattachments);
}

TEST_F(ServerPush, ReplyWithDamagedAttachmentIsRejectedWhole) {
    int id = Mine();
    size_t posts = desk.FindTicket(id)->posts.size();
    size_t files = desk.FindTicket(id)->attachments.size();
    // A digest of other data, an empty digest, and the right digest with its last character
    // changed each reject the reply, with the file name in the message.
    for (const std::string& md5 : {Md5Hex("other"), std::string(), Md5Hex("data").substr(0, 31) + "X"}) {
        Verdicts v = Push(Change("reply", {{"ticketid", std::to_string(id)}, {"contents", "see file"}},
                                 AttachmentXml("a.txt", "data", md5)));
        ASSERT_EQ(v.items.size(), 1u);
        EXPECT_FALSE(v.items[0].accepted);
        EXPECT_NE(v.items[0].text.find("a.txt"), std::string::npos);
    }
    // A path whose last part is ".." leaves no file name, which also rejects the reply.
    Verdicts noName = Push(Change("reply", {{"ticketid", std::to_string(id)}, {"contents", "x"}},
                                  AttachmentXml("dir/..", "data", Md5Hex("data"))));
    EXPECT_FALSE(noName.items.at(0).accepted);
    // None of the rejected replies added a post or a file, so no reply was applied in part.
    EXPECT_EQ(desk.FindTicket(id)->posts.size(), posts);
    EXPECT_EQ(desk.FindTicket(id)->attachments.size(), files);
}

TEST_F(ServerPush, UnreadableDocumentGetsOneError) {
    // Called directly rather than through Push in order to send a cut-off document. The answer is
    // a single error with display id "n/a" instead of a failed exchange.
    Verdicts v = Read(ApplyPush(desk, 1, "<mobile><reply>", kNow));
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_FALSE(v.items[0].accepted);
    EXPECT_EQ(v.items[0].displayid, "n/a");
    EXPECT_EQ(v.errors, "1");
}

}  // namespace
}  // namespace dvx::server
