/*
 * Checks how OfferSyncErrors ends a synchronisation: it asks whether to view the error list only
 * when the report holds errors, and opens the list on Yes. Each parameterised case scripts the
 * host's answer and what the list callback returns. It then compares the texts of the boxes the
 * host recorded, in order, and whether the callback ran. When the window or the fill fails, a
 * second box with its own text follows the question.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "ScriptedHost.h"
#include "app/SyncErrors.h"

namespace DorvexMobile {
namespace {

// Expected word for word as the first box whenever the report holds at least one error.
const char16_t* const kQuestion =
    u"One or more synchronization operations were unsuccessful. Would you like to view a list of the errors now?";

// Two successes and one accepted reply go in every report, so the zero-error case shows that these
// alone raise no question; `errors` copies of one error entry follow.
SyncReport ReportWith(int errors) {
    SyncReport report;
    report.successes = 2;
    tagPUSHSUCCESS accepted;
    accepted.ticketdisplayid = u"ABC-1";
    accepted.type = kResultReply;
    report.accepted.push_back(accepted);
    for (int i = 0; i < errors; ++i) report.errorList.push_back({u"ABC-2", u"Unknown department <b>", kResultPropChange});
    return report;
}

// One row of the table: the answer the host gives, the outcome the callback reports, the box texts
// expected and whether the list callback should run.
struct EndCase {
    const char* name;
    int errors;
    dvx::MessageAnswer answer;
    ErrorListShown shown;
    std::vector<std::u16string> boxes;  // texts, in order
    bool listOpened;
};

class OfferSyncErrorsTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(OfferSyncErrorsTest, AsksOnlyWithErrorsAndShowsTheListOnYes) {
    const EndCase& c = GetParam();
    dvx::test::ScriptedHost host;
    host.QueueAnswer(c.answer);
    bool opened = false;
    // The callback checks that it receives every error of the report, and returns the case's
    // outcome, which decides whether a failure box follows the question.
    OfferSyncErrors(host, ReportWith(c.errors), [&](const std::vector<tagSYNCERROR>& errors) {
        opened = true;
        EXPECT_EQ(errors.size(), static_cast<std::size_t>(c.errors));
        return c.shown;
    });
    EXPECT_EQ(opened, c.listOpened);
    std::vector<std::u16string> texts;
    for (const auto& box : host.Boxes()) texts.emplace_back(box.text.View());
    EXPECT_EQ(texts, c.boxes);
    // Title and buttons are checked on the first box only, which is the question; with no errors
    // there is no box at all.
    if (!host.Boxes().empty()) {
        EXPECT_EQ(host.Boxes()[0].title, u"Alert");
        EXPECT_EQ(host.Boxes()[0].buttons, dvx::MessageButtons::YesNo);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfferSyncErrorsTest,
    ::testing::Values(
        EndCase{"NoErrorsNoQuestion", 0, dvx::MessageAnswer::Yes, ErrorListShown::Shown, {}, false},
        EndCase{"DeclinedList", 2, dvx::MessageAnswer::No, ErrorListShown::Shown, {kQuestion}, false},
        EndCase{"ListShown", 1, dvx::MessageAnswer::Yes, ErrorListShown::Shown, {kQuestion}, true},
        EndCase{"NoWindow", 1, dvx::MessageAnswer::Yes, ErrorListShown::WindowFailed,
                {kQuestion, u"Failed to create error list window!"}, true},
        EndCase{"NotFilled", 1, dvx::MessageAnswer::Yes, ErrorListShown::FillFailed,
                {kQuestion, u"An internal error occurred while preparing the error list!"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DorvexMobile
