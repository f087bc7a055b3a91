// The login and download documents, read back with a plain DOM as the device reads them.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "server/Codec.h"
#include "server/Desk.h"
#include "server/LoginDocument.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"

namespace dvx::server {
namespace {

// Fixed instant given to SeedDemo, so the due-time counts in DemoDeskIsVaried are measured against
// the same clock the seed used.
constexpr int64_t kNow = 1796000000;

// The device reads values from CDATA only: every element without child elements must hold its
// value as CDATA (or nothing), never as plain text.
void ExpectValuesInCdata(const pugi::xml_node& node) {
    // Recurses into elements and fails on any plain-text child. pugixml drops whitespace-only text
    // by default, so indentation between elements does not trip this.
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata) ADD_FAILURE() << "plain text in <" << node.name() << ">";
        if (child.type() == pugi::node_element) ExpectValuesInCdata(child);
    }
}

// Joins every CDATA section of the node and ignores plain text. A value the renderer split into
// several sections, as a "]]>" inside it requires, therefore reads back whole.
std::string Cdata(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_cdata) text += c.value();
    }
    return text;
}

// Strict enough for the generator's text: every lead byte followed by its continuation bytes.
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Sequence length comes from the lead byte's high bits: 0xC3 gives 2, 0xE2 gives 3 and
        // 0xF0 gives 4. A stray continuation byte such as 0x80 gives 0.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence that runs past the end fails, which is what a post cut at 1024 bytes in the
        // middle of a character leaves.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The leading "entry" children of a record, as the device reads them by position.
std::vector<std::string> Entries(const pugi::xml_node& record) {
    std::vector<std::string> entries;
    // Stops at the first child that is not an entry, so the attachments, posts, notes and billing
    // that follow are not counted.
    for (pugi::xml_node c = record.first_child(); c && std::string(c.name()) == "entry"; c = c.next_sibling()) {
        entries.push_back(Cdata(c));
    }
    return entries;
}

class ServerDocuments : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the ticket edits a test makes never reach
    // another test.
    void SetUp() override { SeedDemo(desk, kNow); }
    Desk desk;
};

TEST_F(ServerDocuments, LoginCarriesSessionListsAndTree) {
    std::string text = RenderLogin(desk, 1, "s3ss10n");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    pugi::xml_node root = doc.document_element();
    ExpectValuesInCdata(root);
    EXPECT_EQ(Cdata(root.child("sessionid")), "s3ss10n");
    EXPECT_EQ(Cdata(root.child("staffid")), "1");
    EXPECT_FALSE(Cdata(root.child("version")).empty());

    std::map<std::string, std::string> assigned;
    // The map is keyed by title, so the size check below also fails if two departments share a
    // title.
    for (pugi::xml_node d : root.children("department")) assigned[Cdata(d.child("title"))] = Cdata(d.child("isassigned"));
    EXPECT_EQ(assigned.size(), desk.departments.size());
    EXPECT_EQ(assigned["Billing & Accounts"], "1");
    EXPECT_EQ(assigned["Sales"], "0");

    // child("status") takes the first status element only.
    pugi::xml_node open = root.child("status");
    EXPECT_EQ(Cdata(open.child("title")), "Open");
    // Seven characters: a '#' and six hex digits.
    EXPECT_EQ(Cdata(open.child("statuscolor")).size(), 7u);
    EXPECT_EQ(Cdata(open.child("statuscolor"))[0], '#');
    // The second staff element, whose accented name must arrive intact.
    EXPECT_EQ(Cdata(root.child("staff").next_sibling("staff").child("fullname")), "Zoë Ó Briain");
}

TEST_F(ServerDocuments, TreeCountsMatchTheDownload) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderLogin(desk, 1, "s").c_str()));
    std::map<std::pair<int, int>, int> counted;
    // Expected counts per (department, status) pair. A pair the tree lists but no ticket has reads
    // as zero through operator[].
    for (const Ticket* t : desk.TicketsFor(1)) ++counted[{t->departmentid, t->statusid}];

    int total = 0;
    std::set<std::string> departments;
    for (pugi::xml_node d : doc.document_element().child("tree").children("department")) {
        int departmentid = std::stoi(Cdata(d.child("departmentid")));
        departments.insert(Cdata(d.child("title")));
        for (pugi::xml_node s : d.children("status")) {
            int count = std::stoi(Cdata(s.child("count")));
            EXPECT_EQ(count, (counted[{departmentid, std::stoi(Cdata(s.child("ticketstatusid")))}]));
            total += count;
        }
    }
    // The sum must equal the member's ticket count, so no ticket is left out of the tree or
    // counted twice.
    EXPECT_EQ(total, static_cast<int>(desk.TicketsFor(1).size()));
    // Sales is not assigned to the member, but holds a ticket the member owns.
    EXPECT_TRUE(departments.count("Sales"));
}

TEST_F(ServerDocuments, SelectionIsAssignedDepartmentsAndOwnTickets) {
    const StaffMember& member = *desk.FindStaff(1);
    std::vector<const Ticket*> mine = desk.TicketsFor(1);
    ASSERT_FALSE(mine.empty());
    for (const Ticket* t : mine) {
        // Recomputes the selection rule directly: a ticket is the member's if its department is
        // assigned to them or they own it.
        bool assigned = std::count(member.departments.begin(), member.departments.end(), t->departmentid) > 0;
        EXPECT_TRUE(assigned || t->ownerstaffid == 1) << t->displayid;
    }
    size_t visible = 0;
    for (const auto& [id, t] : desk.tickets) {
        bool assigned = std::count(member.departments.begin(), member.departments.end(), t.departmentid) > 0;
        visible += (assigned || t.ownerstaffid == 1) ? 1 : 0;
    }
    EXPECT_EQ(mine.size(), visible);
    // An unknown staff id selects nothing.
    EXPECT_TRUE(desk.TicketsFor(999).empty());
}

TEST_F(ServerDocuments, DownloadRowsHaveTheirColumnCounts) {
    FetchRequest request;
    std::vector<const Ticket*> tickets = desk.TicketsFor(1);
    std::string text = RenderDownload(tickets, request);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    pugi::xml_node root = doc.document_element();
    ExpectValuesInCdata(root);
    EXPECT_EQ(Cdata(root.child("ticketcount")), std::to_string(tickets.size()));

    size_t index = 0;
    for (pugi::xml_node ticket : root.children("ticket")) {
        // Tickets must appear in the same order as the vector; at() throws if the document holds
        // more tickets than were passed in.
        const Ticket& t = *tickets.at(index++);
        std::vector<std::string> entries = Entries(ticket);
        ASSERT_EQ(entries.size(), 35u);
        EXPECT_EQ(entries[0], std::to_string(t.ticketid));
        EXPECT_EQ(entries[1], t.displayid);
        EXPECT_EQ(entries[12], t.subject);
        // A ticket with 5 posts must report "4".
        EXPECT_EQ(entries[20], std::to_string(t.posts.size() - 1));  // replies after the first post
        EXPECT_EQ(entries[23], t.notes.empty() ? "0" : "1");
        EXPECT_EQ(entries[29], t.creator);
        EXPECT_EQ(entries[31], t.billing.empty() ? "0" : "1");
        EXPECT_EQ(entries[34], t.phoneno);
        EXPECT_FALSE(ticket.child("attachment")) << "nothing was asked for";

        size_t posts = 0;
        for (pugi::xml_node p : ticket.children("post")) {
            EXPECT_EQ(Entries(p).size(), 13u);
            // The post's last child holds its contents, and posts must follow the stored order.
            EXPECT_EQ(Cdata(p.last_child()), t.posts.at(posts++).contents);
        }
        EXPECT_EQ(posts, t.posts.size());
        for (pugi::xml_node n : ticket.children("note")) {
            EXPECT_EQ(Entries(n).size(), 5u);
        }
        for (pugi::xml_node b : ticket.children("billing")) {
            EXPECT_EQ(Entries(b).size(), 6u);
        }
    }
    EXPECT_EQ(index, tickets.size());
}

TEST_F(ServerDocuments, AttachmentsOnlyForTicketsAskedForAndWithinSize) {
    Ticket& t = *desk.FindTicket(101);
    ASSERT_FALSE(t.attachments.empty());
    // Adds a 6000-byte attachment to the first post. The expected counts show the ticket held one
    // before, so two are sent when asked for.
    t.attachments.push_back({t.posts.front().id, "big.bin", std::string(6000, 'b')});

    struct Case {
        bool asked;
        int64_t maxsize;
        bool spoil;
        size_t expected;
    } cases[] = {{false, 500000, false, 0}, {true, 500000, false, 2}, {true, 5999, false, 1}, {true, 500000, true, 2}};
    for (const Case& c : cases) {
        FetchRequest request;
        request.maxsize = c.maxsize;
        if (c.asked) request.attachmentsFor.insert(101);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(RenderDownload({&t}, request, c.spoil).c_str()));
        pugi::xml_node ticket = doc.document_element().child("ticket");
        size_t found = 0;
        for (pugi::xml_node a : ticket.children("attachment")) {
            const Attachment& stored = t.attachments.at(found++);
            // Contents are deflated and then base64-encoded, so they are decoded first and then
            // inflated before the comparison.
            std::string data = Inflate(Base64Decode(Cdata(a.child("contents"))));
            EXPECT_EQ(data, stored.data);
            EXPECT_EQ(Cdata(a.child("filename")), stored.filename);
            EXPECT_EQ(Cdata(a.child("filesize")), std::to_string(stored.data.size()));
            // The checksum matches exactly when the document was not spoiled.
            EXPECT_EQ(Cdata(a.child("md5")) == Md5Hex(data), !c.spoil);
        }
        EXPECT_EQ(found, c.expected);
        // Attachments come after the entries and before the posts.
        if (found) {
            // The first attachment must come directly after the last entry.
            EXPECT_STREQ(ticket.child("attachment").previous_sibling().name(), "entry");
        }
    }
}

TEST_F(ServerDocuments, ValuesSurviveCdataTerminatorsAndQuotes) {
    Ticket& t = *desk.FindTicket(100);
    // Two "]]>" terminators plus quotes, an ampersand and angle brackets. The parse must still
    // succeed, and the values must read back unchanged.
    t.subject = "It's \"broken\" ]]> & <worse>";
    t.posts.front().contents = "a]]>b]]>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderDownload({&t}, {}).c_str()));
    pugi::xml_node ticket = doc.document_element().child("ticket");
    EXPECT_EQ(Entries(ticket).at(12), t.subject);
    EXPECT_EQ(Cdata(ticket.child("post").last_child()), "a]]>b]]>");
}

TEST(ServerFetch, ReadsOptionsAndWantedTickets) {
    // Wanted ticket ids go into a set, so 17 then 9 reads back as {9, 17}.
    FetchRequest r = ParseFetch(
        "<mobile><options><attachments><maxsize><![CDATA[1234]]></maxsize>"
        "<ticket><ticketid><![CDATA[17]]></ticketid></ticket><ticket><ticketid><![CDATA[9]]></ticketid></ticket>"
        "</attachments></options></mobile>");
    EXPECT_EQ(r.maxsize, 1234);
    EXPECT_EQ(r.attachmentsFor, (std::set<int>{9, 17}));
    // Without options the size limit defaults to 500000; an unclosed document throws
    // invalid_argument.
    EXPECT_EQ(ParseFetch("<mobile/>").maxsize, 500000);
    EXPECT_THROW(ParseFetch("<mobile><options>"), std::invalid_argument);
}

TEST(ServerSeed, GeneratedDeskIsDeterministicAndShapedForBenchmarks) {
    Desk a, b;
    SeedGenerated(a, 50);
    SeedGenerated(b, 50);
    ASSERT_EQ(a.tickets.size(), 50u);
    // Two desks seeded with the same count must render byte-identical downloads.
    EXPECT_EQ(RenderDownload(a.TicketsFor(1), {}), RenderDownload(b.TicketsFor(1), {}));
    EXPECT_EQ(a.TicketsFor(1).size(), 50u);  // the demo member sees every generated ticket
    const Ticket& t = a.tickets.begin()->second;
    EXPECT_EQ(t.posts.size(), 10u);
    EXPECT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.billing.size(), 2u);
}

TEST(ServerSeed, GeneratedPostsAreWholeCharacters) {
    // A few of the sentences hold multi-byte characters; a desk this size cuts some posts there.
    Desk desk;
    // A desk of 2000 tickets has enough posts that some are cut in the middle of a multi-byte
    // character. Each post is exactly 1024 bytes.
    SeedGenerated(desk, 2000);
    int bad = 0;
    for (const auto& [id, ticket] : desk.tickets) {
        for (const Post& post : ticket.posts) {
            EXPECT_EQ(post.contents.size(), 1024u);
            // Each post that is not valid UTF-8 adds one.
            bad += !ValidUtf8(post.contents);
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(ServerSeed, DemoDeskIsVaried) {
    Desk desk;
    SeedDemo(desk, kNow);
    EXPECT_GE(desk.tickets.size(), 30u);
    EXPECT_LE(desk.tickets.size(), 60u);
    int overdue = 0, dueSoon = 0, attachments = 0, longThreads = 0, apostrophes = 0, longPosts = 0;
    for (const auto& [id, t] : desk.tickets) {
        // A due time of 0 means none. A ticket is overdue only with a due time before kNow.
        overdue += t.duetime != 0 && t.duetime < kNow;
        // Due within the four hours (14400 seconds) after kNow.
        dueSoon += t.duetime > kNow && t.duetime < kNow + 4 * 3600;
        attachments += !t.attachments.empty();
        longThreads += t.posts.size() > 20;
        apostrophes += t.subject.find('\'') != std::string::npos;
        for (const Post& p : t.posts) longPosts += p.contents.size() > 2000;
    }
    EXPECT_GT(overdue, 0);
    EXPECT_GT(dueSoon, 0);
    EXPECT_GT(attachments, 0);
    EXPECT_GT(longThreads, 0);
    EXPECT_GT(apostrophes, 0);
    EXPECT_GT(longPosts, 0);
}

}  // namespace
}  // namespace dvx::server
