#include <string>
#include <vector>

#include "FaultFixture.h"
#include "TicketAnswer.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile::test {
namespace {

std::string Entries(const std::vector<std::string>& values) {
    std::string xml;
    for (const std::string& v : values) xml += "<entry><![CDATA[" + v + "]]></entry>";
    return xml;
}

// A download of three tickets with posts, a note and a billing entry each; the posts are long
// enough to take several pages of the database.
std::string ThreeTickets() {
    std::string answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kayako>\n<ticketcount><![CDATA[3]]></ticketcount>\n";
    for (int id = 11; id <= 13; ++id) {
        const std::string n = std::to_string(id);
        answer += "<ticket>" + Entries({n, "DEF-" + n, "0", "1", "2", "3", "4", "5", "6", "Ann O'Neil", "ann@example.org",
                                        "Ann", "Subject " + n, "1000", "Jan 1", "1001", "1002", "0", "0", "0", "2",
                                        "10.0.0.1", "0", "1", "0", "0", "0", "0", "0", "client", "0", "1", "0", "0", ""});
        for (int post = 0; post < 4; ++post) {
            const std::string body(3000, static_cast<char>('a' + post));
            answer += "<post>" + Entries({n + std::to_string(post), "2000", "Feb 2", "Cy", "cy@example.org", "0", "0",
                                          "-1", "0", "client", "1", "7", body + "; it's " + n}) +
                      "</post>";
        }
        answer += "<note>" + Entries({n + "9", "3000", "Di", "Note on " + n, "ticket"}) + "</note>";
        answer += "<billing>" + Entries({n + "8", "4000", "Ed", "30", "15", "Billed " + n}) + "</billing>";
        answer += "</ticket>\n";
    }
    return answer + "</kayako>";
}

class ImportFaultTest : public FaultTest {
protected:
    void ImportWhollyOrReportTheFailure() {
        const std::string answer = ThreeTickets();
        Tables expected;
        CountDown(
            "the ticket import",
            [&] {
                SyncStatus status;
                Outcome outcome;
                {
                    XMLMgrLock mgr;
                    outcome.succeeded = dvx::test::ImportAnswerText(*mgr, answer, status);
                }
                PushResultsLock()->Clear();
                // the status is what the synchronisation shows the user
                if (outcome.succeeded) {
                    EXPECT_EQ(status.outcome, kSyncSucceeded);
                }
                outcome.told = status.outcome == kSyncImportFailed && !status.detail.IsEmpty();
                return outcome;
            },
            &expected);
        // what the reference run left: the new tickets, and the queue as it was
        EXPECT_EQ(expected["tickets"].size(), 3u);
        EXPECT_EQ(expected["ticketposts"].size(), 12u);
        for (const char* queue : {"replies", "newnotes", "billable", "propchanges", "forward", "deletes"})
            EXPECT_EQ(expected[queue], before_[queue]) << queue;
    }
};

TEST_P(ImportFaultTest, TheImportReplacesTheTicketsWhollyOrReportsTheFailure) { ImportWhollyOrReportTheFailure(); }

// The first download goes into the file without the log: cut off anywhere, it is still there
// wholly or not at all, and the queue stays.
TEST_P(ImportFaultTest, TheFirstImportIntoEmptyTablesIsWhollyThereOrNotAtAll) {
    Prepare("DELETE FROM tickets; DELETE FROM ticketposts; DELETE FROM notes; DELETE FROM billing;");
    ImportWhollyOrReportTheFailure();
}

INSTANTIATE_TEST_SUITE_P(Journals, ImportFaultTest, ::testing::ValuesIn(kDatabaseKinds), KindName);

}  // namespace
}  // namespace DorvexMobile::test
