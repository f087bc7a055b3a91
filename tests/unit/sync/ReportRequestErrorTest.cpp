/*
 * Checks, across a table of request results, whether ReportRequestError reports a failure and what
 * the report says. Each case fills a RequestResult with a status and message, a fixed host and
 * port, and a sink set to the ticket-sync stage. It then compares the return value, the boxes the
 * scripted host recorded and the sink's stage after the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "Printers.h"
#include "ScriptedHost.h"
#include "sync/ReportRequestError.h"

namespace DorvexMobile {
namespace {

using dvx::test::ScriptedHost;

// Adds nothing to DMNetworkEventSink; SetStage and GetStage come from the base.
class RecordingSink : public DMNetworkEventSink {};

struct ReportCase {
    const char* name;
    std::int32_t status;
    std::u16string message;
    bool reported;
    // Expected message text once the fixed "Host Name", "Port" and "Error Message: " lines are
    // stripped off.
    std::u16string shown;  // after "Error Message: "
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, ShowsHostPortAndAShortMessage) {
    const ReportCase& c = GetParam();
    RequestResult result;
    result.Set(c.status, 0, dvx::String(c.message));
    result.host = u"desk.example.com";
    result.port = 443;
    ScriptedHost host;
    RecordingSink sink;
    // Setting a stage first shows whether the call resets it: a report ends at kStageNone, while a
    // non-report leaves the stage as it was.
    sink.SetStage(kStageSynchronizeTickets);

    // The return value says whether a box was shown; success and cancel return false.
    EXPECT_EQ(ReportRequestError(result, u"synchronize tickets", &sink, host), c.reported);
    if (!c.reported) {
        EXPECT_TRUE(host.Boxes().empty());
        EXPECT_EQ(sink.GetStage(), kStageSynchronizeTickets);
        return;
    }
    // A report shows exactly one box.
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].title, u"Error");
    EXPECT_EQ(host.Boxes()[0].icon, dvx::MessageIcon::Error);
    EXPECT_EQ(host.Boxes()[0].text.View(),
              u"Host Name: desk.example.com\r\nPort: 443\r\n\r\nError Message: " + c.shown);
    EXPECT_EQ(sink.GetStage(), kStageNone);
}

// Messages of up to 100 characters are kept whole; 150 characters give the first 100 plus "...".
// An empty message is shown as "<unknown>". The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Results, Report,
    ::testing::Values(ReportCase{"Success", kRequestSuccess, u"The operation completed successfully.", false, u""},
                      ReportCase{"Canceled", kRequestCanceled, u"The operation was canceled.", false, u""},
                      ReportCase{"Expired", kRequestSessionExpired, u"The session has expired.", true,
                                 u"The session has expired."},
                      ReportCase{"NoMessage", kRequestFailed, u"", true, u"<unknown>"},
                      ReportCase{"Exactly100", kRequestConnectFailed, std::u16string(100, u'm'), true,
                                 std::u16string(100, u'm')},
                      ReportCase{"LongMessageIsCut", kRequestInvalidHeader, std::u16string(150, u'x'), true,
                                 std::u16string(100, u'x') + u"..."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DorvexMobile
