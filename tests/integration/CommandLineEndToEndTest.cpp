#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EndToEndFixture.h"

namespace dvx::integration {
namespace {

// A script may give the options before the ticket id; the value of one is never taken for it.
TEST_F(EndToEndTest, OptionsMayStandBeforeTheTicketId) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    RunResult r = profile.Run({"note", "--text", "options first", "--user", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    r = profile.Run({"bill", "--worked", "20", "--notes", "desk", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pending = profile.Run({"pending", "--json"}).out;
    EXPECT_NE(pending.find("\"displayid\":\"" + ticket + "\",\"action\":\"Note\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"data\":\"options first\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"data\":\"desk\""), std::string::npos) << pending;

    r = profile.Run({"show", "--page", "1", ticket});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(ticket), std::string::npos) << r.out;
}

// Scripts read the listings line by line and cell by cell; texts with tabs or line breaks must
// not add lines or cells.
TEST_F(EndToEndTest, ListingsKeepOneLinePerRowWhateverTheTexts) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    const std::string db = (profile.DataDir() / "dm.db").string();
    const std::string update = "sqlite3 '" + db + "' \"UPDATE tickets SET subject='a' || char(9) || 'b' || char(10) || 'c'"
                               " WHERE ticketdisplayid='" + ticket + "'\"";
    ASSERT_EQ(std::system(update.c_str()), 0);
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "line one\nline\ttwo"}).status, 0);

    const std::string listing = profile.Run({"tickets", "--all"}).out;
    const std::string json = profile.Run({"tickets", "--all", "--json"}).out;
    std::size_t tickets = 0;
    for (std::size_t at = json.find("\"displayid\""); at != std::string::npos; at = json.find("\"displayid\"", at + 1)) {
        ++tickets;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')), tickets);
    EXPECT_EQ(listing.rfind(ticket + "\t", 0), 0u) << listing;
    const std::string first = listing.substr(0, listing.find('\n'));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 4) << first;
    EXPECT_EQ(first.substr(first.rfind('\t') + 1), "a b c");
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\tline one line two\n");
}

// The settings file removed or damaged: the database at the default place still holds unsent
// work, and --yes must not answer the question that would overwrite it.
TEST_F(EndToEndTest, LosingTheSettingsNeverWipesTheDatabase) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "unsent work"}).status, 0);
    const std::filesystem::path settings = profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg";
    for (const char* damage : {"remove", "garbage"}) {
        SCOPED_TRACE(damage);
        std::filesystem::remove(settings);
        if (std::string(damage) == "garbage") std::ofstream(settings) << "\x01\x02 not a settings file";
        const RunResult r = profile.Run({"--yes", "tickets"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("using the existing " + (profile.DataDir() / "dm.db").string()), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("overwrite"), std::string::npos) << r.err;
        EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\tunsent work\n");
    }
}

// A billable time of 0 is a time; only a missing one takes the time worked.
TEST_F(EndToEndTest, BillableZeroIsStoredAsZero) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "30", "--billable", "0"}).status, 0);
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "45"}).status, 0);
    const std::string db = (profile.DataDir() / "dm.db").string();
    const std::string query = "sqlite3 '" + db + "' 'SELECT timespent, timebillable FROM billable ORDER BY billingid' > " +
                              (profile.Root() / "billable.txt").string();
    ASSERT_EQ(std::system(query.c_str()), 0);
    std::ifstream in(profile.Root() / "billable.txt");
    const std::string rows((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rows, "30|0\n45|45\n");
}

// Exit statuses and messages of the command line, run as a script would.
struct CliCase {
    std::vector<std::string> arguments;
    int status;
    const char* err;  // a text standard error must contain
    bool needsDesk = false;  // run after a first sync
};

class CommandLineTest : public EndToEndTest, public ::testing::WithParamInterface<CliCase> {};

TEST_P(CommandLineTest, ExitStatusAndMessage) {
    const CliCase& c = GetParam();
    if (c.needsDesk) {
        StartServer();
        FirstSync();
    }
    const RunResult r = profile.Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CliCase{{"frobnicate"}, 2, "unknown command 'frobnicate'"},
                      CliCase{{}, 2, "missing command"},
                      CliCase{{"tickets", "--sort", "9"}, 2, "--sort must be a whole number from 0 to 7"},
                      CliCase{{"--yes", "tickets", "--no"}, 2, "--yes and --no cannot be given together"},
                      CliCase{{"reply", "X"}, 2, "give either --text or --text-file"},
                      CliCase{{"show", "NO-SUCH"}, 1, "Alert: A ticket with the ID 'NO-SUCH' was not found.", true},
                      CliCase{{"pending"}, 1, "Error: Unable to get database location from registry!"},
                      CliCase{{"bill", "X", "--worked", "0"}, 1,
                              "Alert: Please enter a value greater than zero for the time worked."},
                      CliCase{{"bill", "X", "--worked", "45", "--billable", "50"}, 1,
                              "Alert: The time billable cannot be greater than the time worked."},
                      CliCase{{"config", "set", "postspp", "0"}, 1,
                              "Alert: You must choose a value of at least 1 (one) for ticket posts per page."},
                      CliCase{{"config", "set", "url", ""}, 1, "Error: You must enter a URL."}));

TEST_F(EndToEndTest, ThePasswordIsStoredOnlyAsItsDigest) {
    ASSERT_EQ(profile.Run({"config", "password"}, "s3cret pass\n").status, 0);
    std::ifstream in(profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg");
    const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find("\"pass\"=\"" + Md5("s3cret pass") + "\""), std::string::npos) << settings;
    EXPECT_EQ(settings.find("s3cret"), std::string::npos);
    const RunResult shown = profile.Run({"config", "show"});
    EXPECT_NE(shown.out.find("password\t(set)"), std::string::npos);
    EXPECT_EQ(shown.out.find(Md5("s3cret pass")), std::string::npos);
    // An empty line keeps the stored digest.
    ASSERT_EQ(profile.Run({"config", "password"}, "\n").status, 0);
    std::ifstream again(profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg");
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.find(Md5("s3cret pass")), std::string::npos);
}

// Another command, a cron job or the window starts in another folder: a relative database or
// attachment folder must still name the same place there.
TEST_F(EndToEndTest, RelativePathsAreStoredWhole) {
    ASSERT_EQ(profile.Run({"config", "set", "db", "sub/../my.db"}).status, 0);
    ASSERT_EQ(profile.Run({"config", "set", "attpath", "files"}).status, 0);
    const std::string shown = profile.Run({"config", "show"}).out;
    const std::string here = std::filesystem::current_path().string();
    EXPECT_NE(shown.find("\ndb\t" + here + "/my.db\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nattpath\t" + here + "/files\n"), std::string::npos) << shown;
}

TEST_F(EndToEndTest, EveryCommandHasHelp) {
    for (const char* command : {"config", "sync", "tickets", "show", "pending", "reply", "note", "forward", "set",
                                "bill", "delete", "attachments"}) {
        const RunResult r = profile.Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: dorvex ") + command, 0), 0u) << r.out;
    }
    EXPECT_EQ(profile.Run({"--help"}).status, 0);
}

}  // namespace
}  // namespace dvx::integration
