#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "Processes.h"
#include "core/MD5.h"

namespace dvx::integration {
namespace {

using namespace std::chrono_literals;

// A 1 x 1 truecolour PNG, as the sketch pane writes them.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xdc,
    0xcc, 0x59, 0xe7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Md5(const std::string& bytes) {
    String digest;
    EXPECT_TRUE(MD5::Digest(bytes, digest));
    return digest.ToUtf8();
}

// The first column of each line of a tab-separated listing.
std::vector<std::string> FirstColumn(const std::string& listing) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        ids.push_back(line.substr(0, line.find('\t')));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ids;
}

class EndToEndTest : public ::testing::Test {
protected:
    void StartServer(std::vector<std::string> extra = {}) {
        server = std::make_unique<ServerProcess>(std::move(extra));
        profile.PointAt(*server);
    }
    // A first sync on the fresh profile, which creates the database.
    void FirstSync() {
        const RunResult r = profile.Run({"--yes", "sync"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.err.find("Database created successfully."), std::string::npos) << r.err;
    }
    std::string AnyTicket() {
        const RunResult r = profile.Run({"tickets", "--all"});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto ids = FirstColumn(r.out);
        return ids.empty() ? std::string() : ids.front();
    }

    Profile profile;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(EndToEndTest, TheRoadOfOneReply) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_FALSE(ticket.empty());

    const auto file = profile.Root() / "invoice.txt";
    const std::string fileBytes = "line one\nline two with don't and \xc3\xa9\n";
    std::ofstream(file, std::ios::binary) << fileBytes;
    const auto png = profile.Root() / "sketch.png";
    const std::string pngBytes(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);
    std::ofstream(png, std::ios::binary) << pngBytes;

    RunResult r = profile.Run({"reply", ticket, "--text", "Here's the fix, see attached.", "--attach", file.string(),
                               "--sketch", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = profile.Run({"pending"});
    EXPECT_EQ(r.out, ticket + "\tReply\tHere's the fix, see attac...\n");  // 25 characters shown

    r = profile.Run({"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("accepted\t" + ticket + "\treply"), std::string::npos) << r.out;
    EXPECT_EQ(profile.Run({"pending"}).out, "");

    // The server holds both files intact.
    const std::string desk = Lower(server->Control("GET", "/control/desk"));
    EXPECT_NE(desk.find(Md5(fileBytes)), std::string::npos);
    EXPECT_NE(desk.find(Md5(pngBytes)), std::string::npos);
    EXPECT_NE(desk.find("invoice.txt"), std::string::npos);

    // The next download shows the post: it is the last one of the ticket.
    r = profile.Run({"show", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t of = r.out.rfind(" of ");
    ASSERT_NE(of, std::string::npos);
    const std::string lastPage = std::to_string(std::stoi(r.out.substr(of + 4)));
    r = profile.Run({"show", ticket, "--page", lastPage});
    EXPECT_NE(r.out.find("Here's the fix, see attached."), std::string::npos) << r.out;
}

TEST_F(EndToEndTest, ASecondSyncRightAfterAFirstChangesNothing) {
    StartServer();
    FirstSync();
    const RunResult before = profile.Run({"tickets", "--all", "--json"});
    const RunResult again = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "{\"result\":\"completed\",\"successes\":0,\"errors\":0,\"accepted\":[],\"errorlist\":[]}\n");
    EXPECT_EQ(profile.Run({"tickets", "--all", "--json"}).out, before.out);
}

TEST_F(EndToEndTest, ARejectedChangeIsListedAndStaysQueued) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"set", ticket, "department", "999999"}).status, 0);
    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"errors\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"displayid\":\"" + ticket + "\""), std::string::npos) << r.out;
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tPropchange\tDepartment\n");
}

TEST_F(EndToEndTest, EveryQueueingCommandStoresAChangeTheServerAccepts) {
    StartServer();
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    ASSERT_GE(ids.size(), 2u);
    const std::string a = ids[0], b = ids[1];
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"note", a, "--text", "customer's printer is back", "--user"},
             {"forward", a, "--to", "lead@example.com", "--text", "FYI", "--quote"},
             {"set", a, "priority", "1"},
             {"bill", a, "--worked", "90", "--notes", "on site"},
             {"bill", a, "--worked", "30", "--billable", "15"},
             {"--yes", "delete", b}}) {
        const RunResult r = profile.Run(command);
        ASSERT_EQ(r.status, 0) << command.front() << ": " << r.err;
    }
    // Declining the question leaves no mark; --undo takes one away.
    EXPECT_EQ(profile.Run({"--no", "delete", a}).status, 1);
    const std::string pending = profile.Run({"pending", "--json"}).out;
    for (const char* expected : {"\"action\":\"Note\"", "\"type\":1", "\"action\":\"Forward\"",
                                 "\"action\":\"Propchange\"", "\"property\":3", "\"billingid\":1",
                                 "\"billingid\":2", "\"data\":\"on site\"", "\"action\":\"Delete\""}) {
        EXPECT_NE(pending.find(expected), std::string::npos) << expected << " in " << pending;
    }
    EXPECT_EQ(pending.find("\"displayid\":\"" + a + "\",\"action\":\"Delete\""), std::string::npos);

    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"successes\":6,\"errors\":0"), std::string::npos) << r.out;
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_EQ(profile.Run({"show", b}).status, 1);  // deleted on the server, gone from the download

    ASSERT_EQ(profile.Run({"--yes", "delete", a}).status, 0);
    ASSERT_EQ(profile.Run({"delete", a, "--undo"}).status, 0);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
}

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

TEST_F(EndToEndTest, CtrlCDuringASlowDownloadCancelsAndKeepsTheTickets) {
    StartServer();
    FirstSync();
    const std::string before = profile.Run({"tickets", "--all"}).out;
    server->Control("POST", "/control/faults", "slow=2000@fetch");
    ASSERT_EQ(profile.Run({"note", AnyTicket(), "--text", "sent before the cancel"}).status, 0);

    auto sync = profile.Start({"--yes", "sync"});
    ASSERT_TRUE(sync->WaitForErr("Downloading tickets...", 20s)) << sync->Err();
    sync->Signal(SIGINT);
    const auto status = sync->Wait(20s);
    ASSERT_TRUE(status.has_value()) << "the sync did not end after Ctrl-C";
    EXPECT_EQ(*status, 130) << sync->Err();
    EXPECT_EQ(profile.Run({"tickets", "--all"}).out, before);
    EXPECT_EQ(profile.Run({"pending"}).out, "");  // the upload had been accepted before
}

TEST_F(EndToEndTest, HttpsIsRefusedWithoutTheCABundleAndWorksWithIt) {
    dvx::test::TempDir keys;
    const auto cert = keys / "cert.pem", key = keys / "key.pem";
    const std::string openssl =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
        " -keyout " + key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(openssl.c_str()), 0);
    StartServer({"--tls-cert", cert.string(), "--tls-key", key.string()});
    ASSERT_EQ(server->Url().rfind("https://127.0.0.1:", 0), 0u) << server->Url();

    RunResult r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: Host Name: "), std::string::npos) << r.err;

    profile.AddEnvironment("DORVEX_CA_BUNDLE=" + cert.string());
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(AnyTicket().empty());
}

TEST_F(EndToEndTest, AttachmentsAskedForArriveWithTheDownload) {
    StartServer();
    FirstSync();
    // Ask for the attachments of every ticket that has some.
    const std::string listing = profile.Run({"tickets", "--all", "--json"}).out;
    int asked = 0;
    for (std::size_t at = listing.find("\"displayid\":\""); at != std::string::npos;
         at = listing.find("\"displayid\":\"", at + 1)) {
        const std::size_t start = at + 13, end = listing.find('"', start);
        const std::size_t object = listing.find('}', at);
        if (listing.substr(at, object - at).find("\"hasattachments\":true") == std::string::npos) continue;
        ASSERT_EQ(profile.Run({"attachments", listing.substr(start, end - start)}).status, 0);
        ++asked;
    }
    ASSERT_GT(asked, 0) << "the demo desk has no ticket with attachments";
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile.DataDir())) {
        if (entry.is_regular_file() && entry.path().parent_path() != profile.DataDir()) ++files;
    }
    EXPECT_GT(files, 0u);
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
