// The client's documents against the reference server's: what one writes the other reads.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ExchangeFixture.h"
#include "exchange/AcceptedChanges.h"
#include "server/Desk.h"
#include "server/Form.h"
#include "server/LoginDocument.h"
#include "server/PushDocument.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"
#include "store/ChangeQueue.h"
#include "store/SQLiteTickets.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;
namespace srv = dvx::server;

constexpr std::int64_t kNow = 1765000000;

class RoundTripTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        srv::SeedDemo(desk, kNow);
        member = desk.FindStaffByUsername(srv::kDemoUser);
        ASSERT_NE(member, nullptr);
    }

    bool ImportDownload(const srv::FetchRequest& request) {
        const std::string answer = srv::RenderDownload(desk.TicketsFor(member->id), request);
        XMLMgrLock mgr;
        return dvx::test::ImportAnswerText(*mgr, answer, status);
    }

    srv::Desk desk;
    const srv::StaffMember* member = nullptr;
};

TEST_F(RoundTripTest, TheServersLoginAnswerFillsTheStore) {
    const std::string answer = srv::RenderLogin(desk, member->id, "session-1");
    XMLMgrLock mgr;
    ASSERT_TRUE(mgr->ParseLogin(dvx::FromUtf8(answer), status, nullptr)) << status.Describe().ToUtf8();
    EXPECT_EQ(mgr->SessionId(), u"session-1");
    EXPECT_EQ(mgr->StaffId(), member->id);
    ASSERT_EQ(mgr->Departments().size(), desk.departments.size());
    for (std::size_t i = 0; i < desk.departments.size(); ++i) {
        EXPECT_EQ(mgr->Departments()[i].departmentid, desk.departments[i].id);
        EXPECT_EQ(mgr->Departments()[i].title.ToUtf8(), desk.departments[i].title);
    }
    ASSERT_EQ(mgr->Statuses().size(), desk.statuses.size());
    for (std::size_t i = 0; i < desk.statuses.size(); ++i) {
        const std::string& colour = desk.statuses[i].color;  // "#rrggbb"
        const std::uint32_t expected = std::stoul(colour.substr(1, 2), nullptr, 16) |
                                       std::stoul(colour.substr(3, 2), nullptr, 16) << 8 |
                                       std::stoul(colour.substr(5, 2), nullptr, 16) << 16;
        EXPECT_EQ(mgr->Statuses()[i].statuscolor, expected) << colour;
    }
    EXPECT_EQ(mgr->Priorities().size(), desk.priorities.size());
    EXPECT_EQ(mgr->StaffMembers().size(), desk.staff.size());
    mgr->Clear();
}

TEST_F(RoundTripTest, TheServersDownloadImportsEveryTicketAndAttachment) {
    srv::FetchRequest request;
    std::size_t posts = 0, notes = 0, billing = 0, files = 0;
    const auto tickets = desk.TicketsFor(member->id);
    for (const srv::Ticket* ticket : tickets) {
        request.attachmentsFor.insert(ticket->ticketid);
        posts += ticket->posts.size();
        notes += ticket->notes.size();
        billing += ticket->billing.size();
        files += ticket->attachments.size();
    }
    ASSERT_GT(files, 0u) << "the demo desk has attachments";
    ASSERT_TRUE(ImportDownload(request)) << status.Describe().ToUtf8();
    EXPECT_TRUE(Errors().empty()) << Errors()[0].message.ToUtf8();

    EXPECT_EQ(Column("SELECT count(*) FROM tickets"), std::vector<std::string>{std::to_string(tickets.size())});
    EXPECT_EQ(Column("SELECT count(*) FROM ticketposts"), std::vector<std::string>{std::to_string(posts)});
    EXPECT_EQ(Column("SELECT count(*) FROM notes"), std::vector<std::string>{std::to_string(notes)});
    EXPECT_EQ(Column("SELECT count(*) FROM billing"), std::vector<std::string>{std::to_string(billing)});
    for (const srv::Ticket* ticket : tickets) {
        const auto row = Query("SELECT ticketdisplayid, subject, fullname, phoneno, departmentid FROM tickets "
                               "WHERE ticketid = " + std::to_string(ticket->ticketid));
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0], (std::vector<std::string>{ticket->displayid, ticket->subject, ticket->fullname,
                                                     ticket->phoneno, std::to_string(ticket->departmentid)}));
        for (const srv::Post& post : ticket->posts)
            EXPECT_EQ(Column("SELECT contents FROM ticketposts WHERE ticketpostid = " + std::to_string(post.id)),
                      std::vector<std::string>{post.contents});
        for (const srv::Attachment& file : ticket->attachments) {
            const fs::path path = fs::path(dvx::DataDirectory().ToUtf8()) / ticket->displayid / file.filename;
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), file.data)
                << path;
        }
    }
}

TEST_F(RoundTripTest, TheServerAppliesThePushDocumentAndItsVerdictsClearTheQueue) {
    ASSERT_TRUE(ImportDownload({}));
    const auto tickets = desk.TicketsFor(member->id);
    ASSERT_GE(tickets.size(), 3u);
    const int first = tickets[0]->ticketid, second = tickets[1]->ticketid, third = tickets[2]->ticketid;
    const std::size_t firstPosts = tickets[0]->posts.size();

    const fs::path file = profile.Root() / "report's draft.txt";
    const std::string data(25000, 'r');
    std::ofstream(file, std::ios::binary) << data;
    {
        SQLiteTickets db;
        ASSERT_TRUE(db.Open(dbPath));
        tagREPLY reply;
        reply.ticketid = first;
        reply.contents = u"Thanks, it's fixed \u2713";
        reply.filename = dvx::String::FromUtf8(file.string());
        tagNEWNOTE note;
        note.ticketid = first;
        note.contents = u"call back";
        note.type = 1;
        tagBILLABLE bill;
        bill.ticketid = second;
        bill.billingid = 3;
        bill.workerid = member->id;
        bill.timespent = 30;
        bill.timebillable = 15;
        tagPROPCHANGE prop;
        prop.ticketid = second;
        prop.type = PROPERTY_PRIORITY;
        prop.data = desk.priorities.back().id;
        tagFORWARD forward;
        forward.ticketid = first;
        forward.fwdto = u"boss@example.org";
        forward.contents = u"FYI";
        forward.quote = true;
        tagDELETE deletion;
        deletion.ticketid = third;
        for (const PendingChange& change :
             {PendingChange(reply), PendingChange(note), PendingChange(bill), PendingChange(prop),
              PendingChange(forward), PendingChange(deletion)})
            ASSERT_TRUE(StoreChange(change, db));
    }

    dvx::RequestBody document;
    {
        XMLMgrLock mgr;
        mgr->BuildPushDocument(document, status, nullptr, nullptr, host);
    }
    ASSERT_EQ(status.outcome, kSyncSucceeded);
    const std::string verdicts = srv::ApplyPush(desk, member->id, srv::FormDecode(document.ToString()), kNow);
    {
        XMLMgrLock mgr;
        ASSERT_TRUE(mgr->ParsePushResults(dvx::FromUtf8(verdicts), status, nullptr)) << status.Describe().ToUtf8();
    }
    {
        PushResultsLock results;
        EXPECT_EQ(results->successes, 6) << verdicts;
        EXPECT_EQ(results->successList.size(), 6u);
        EXPECT_TRUE(results->errorList.empty()) << verdicts;
    }
    ApplyAcceptedChanges(host, nullptr);
    EXPECT_TRUE(host.Boxes().empty());
    for (const char* table : {"replies", "newnotes", "billable", "propchanges", "forward", "deletes"})
        EXPECT_EQ(Column(std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;

    const srv::Ticket* replied = desk.FindTicket(first);
    ASSERT_NE(replied, nullptr);
    ASSERT_EQ(replied->posts.size(), firstPosts + 1);
    EXPECT_EQ(replied->posts.back().contents, "Thanks, it's fixed \u2713");
    ASSERT_FALSE(replied->attachments.empty());
    EXPECT_EQ(replied->attachments.back().filename, "report's draft.txt");
    EXPECT_EQ(replied->attachments.back().data, data);
    EXPECT_EQ(desk.FindTicket(second)->priorityid, desk.priorities.back().id);
    EXPECT_EQ(desk.FindTicket(third), nullptr);
}

// Text that closes its section and writes markup must arrive as text, not as another change.
TEST_F(RoundTripTest, MarkupTypedIntoAChangeArrivesAsText) {
    ASSERT_TRUE(ImportDownload({}));
    const auto tickets = desk.TicketsFor(member->id);
    ASSERT_GE(tickets.size(), 2u);
    const int first = tickets[0]->ticketid, second = tickets[1]->ticketid;
    const std::u16string typed =
        u"see ]]></contents></reply><delete><ticketid><![CDATA[" + dvx::FromUtf8(std::to_string(second)) +
        u"]]></ticketid></delete><reply><contents><![CDATA[ ]]]>";
    {
        SQLiteTickets db;
        ASSERT_TRUE(db.Open(dbPath));
        tagREPLY reply;
        reply.ticketid = first;
        reply.contents = dvx::String(typed);
        ASSERT_TRUE(StoreChange(PendingChange(reply), db));
    }
    dvx::RequestBody document;
    {
        XMLMgrLock mgr;
        mgr->BuildPushDocument(document, status, nullptr, nullptr, host);
    }
    ASSERT_EQ(status.outcome, kSyncSucceeded);
    const std::string verdicts = srv::ApplyPush(desk, member->id, srv::FormDecode(document.ToString()), kNow);
    EXPECT_NE(desk.FindTicket(second), nullptr) << "the typed text deleted a ticket";
    const srv::Ticket* replied = desk.FindTicket(first);
    ASSERT_NE(replied, nullptr);
    ASSERT_FALSE(replied->posts.empty());
    EXPECT_EQ(replied->posts.back().contents, dvx::ToUtf8(typed)) << verdicts;
}

TEST_F(RoundTripTest, TheServerReadsTheFetchDocument) {
    Query("INSERT INTO tickets (ticketid, wantatt) VALUES (41, 1), (42, 0), (43, 1);");
    dvx::String document;
    {
        XMLMgrLock mgr;
        mgr->BuildFetchDocument(document, status, host);
    }
    const srv::FetchRequest request = srv::ParseFetch(srv::FormDecode(document.ToUtf8()));
    EXPECT_EQ(request.maxsize, 500000);
    EXPECT_EQ(request.attachmentsFor, (std::set<int>{41, 43}));
}

}  // namespace
}  // namespace DorvexMobile::test
