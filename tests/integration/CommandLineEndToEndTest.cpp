/*
 * End-to-end tests that run the command line as a separate process, each against its own profile
 * and, in most tests, a test server. They check exit statuses, standard output and standard error,
 * and what is left in the settings file and the database. A typical test starts the server and
 * runs a first sync through the fixture. It then picks a downloaded ticket, queues changes on it
 * and reads them back through the pending listing. The cases expect exit status 0 for success, 1
 * for a failure at run time, 2 for arguments the program refuses and 3 for a sync whose queued
 * changes were rejected. Some tests read or change the database directly with the sqlite3 shell or
 * the SQLite library, and two use a second profile pointed at the same server.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "EndToEndFixture.h"
#include "JsonSchemaCheck.h"

namespace dvx::integration {
namespace {

// A script may give the options before the ticket id; the value of one is never taken for it.
TEST_F(EndToEndTest, OptionsMayStandBeforeTheTicketId) {
    // The server comes first and the first sync second, so the profile has a database and
    // downloaded tickets for AnyTicket to pick from.
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // The ticket id comes last, after --text with its value and the flag --user; the text value
    // must not be taken for the id.
    RunResult r = profile.Run({"note", "--text", "options first", "--user", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    // A numeric option value and a notes value both stand before the id here.
    r = profile.Run({"bill", "--worked", "20", "--notes", "desk", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pending = profile.Run({"pending", "--json"}).out;
    // The JSON is matched by substrings, so these checks rely on displayid being followed directly
    // by action in each queued change's object.
    EXPECT_NE(pending.find("\"displayid\":\"" + ticket + "\",\"action\":\"Note\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"data\":\"options first\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"data\":\"desk\""), std::string::npos) << pending;

    // --page with its number before the id: show must still find the ticket and print its id.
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
    // The database is the file dm.db in the profile's data folder, the default place the settings
    // test below also expects.
    const std::string db = (profile.DataDir() / "dm.db").string();
    // The sqlite3 shell writes a subject holding a tab (char 9) and a line break (char 10)
    // straight into the database, past the program's own checks.
    const std::string update = "sqlite3 '" + db + "' \"UPDATE tickets SET subject='a' || char(9) || 'b' || char(10) || 'c'"
                               " WHERE ticketdisplayid='" + ticket + "'\"";
    ASSERT_EQ(std::system(update.c_str()), 0);
    // A queued note whose text also holds a line break and a tab, for the pending listing below.
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "line one\nline\ttwo"}).status, 0);

    const std::string listing = profile.Run({"tickets", "--all"}).out;
    const std::string json = profile.Run({"tickets", "--all", "--json"}).out;
    std::size_t tickets = 0;
    // Each ticket object in the JSON listing holds one displayid key, so counting them gives the
    // number of rows the plain listing must have.
    for (std::size_t at = json.find("\"displayid\""); at != std::string::npos; at = json.find("\"displayid\"", at + 1)) {
        ++tickets;
    }
    // One line break per row: a subject's raw line break would add a line and make the two counts
    // differ.
    EXPECT_EQ(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')), tickets);
    // The changed ticket's row comes first and starts with its id and a tab.
    EXPECT_EQ(listing.rfind(ticket + "\t", 0), 0u) << listing;
    const std::string first = listing.substr(0, listing.find('\n'));
    // Five cells, so four tabs; the subject's own tab must not add a fifth.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 4) << first;
    // The subject is the last cell, with the tab and the line break each shown as a space: 'a',
    // tab, 'b', line break, 'c' becomes 'a b c'.
    EXPECT_EQ(first.substr(first.rfind('\t') + 1), "a b c");
    // The pending listing flattens the note text the same way: 'line one', line break, 'line',
    // tab, 'two' becomes 'line one line two'.
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\tline one line two\n");
}

// The settings file removed or damaged: the database at the default place still holds unsent
// work, and --yes must not answer the question that would overwrite it.
TEST_F(EndToEndTest, LosingTheSettingsNeverWipesTheDatabase) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // An unsent note is the work that must survive the damaged settings.
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "unsent work"}).status, 0);
    const std::filesystem::path settings = profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg";
    // Two damages in turn, the file gone and the file replaced by bytes that are not settings
    // text; SCOPED_TRACE names the round a failure came from.
    for (const char* damage : {"remove", "garbage"}) {
        SCOPED_TRACE(damage);
        // Removed in both rounds, so the garbage round writes a fresh file and does not append to
        // the old one.
        std::filesystem::remove(settings);
        if (std::string(damage) == "garbage") std::ofstream(settings) << "\x01\x02 not a settings file";
        // --yes would accept any question asked, so the run must find the database already at the
        // default place and never ask to overwrite it.
        const RunResult r = profile.Run({"--yes", "tickets"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("using the existing " + (profile.DataDir() / "dm.db").string()), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("overwrite"), std::string::npos) << r.err;
        // The queued note is still listed after each round, so the database was not created anew.
        EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\tunsent work\n");
    }
}

// A billable time of 0 is a time; only a missing one takes the time worked.
TEST_F(EndToEndTest, BillableZeroIsStoredAsZero) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // An explicit billable time of 0 must be stored as 0.
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "30", "--billable", "0"}).status, 0);
    // No --billable here, so the time worked, 45, is taken as the billable time.
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "45"}).status, 0);
    const std::string db = (profile.DataDir() / "dm.db").string();
    // The sqlite3 shell prints one row per line with '|' between columns, ordered by billing id,
    // so the file must read '30|0' and then '45|45'.
    const std::string query = "sqlite3 '" + db + "' 'SELECT timespent, timebillable FROM billable ORDER BY billingid' > " +
                              (profile.Root() / "billable.txt").string();
    ASSERT_EQ(std::system(query.c_str()), 0);
    std::ifstream in(profile.Root() / "billable.txt");
    const std::string rows((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rows, "30|0\n45|45\n");
}

// Exit statuses and messages of the command line, run as a script would.
struct CliCase {
    // The words given after the program's name.
    std::vector<std::string> arguments;
    // The exit status expected.
    int status;
    const char* err;  // a text standard error must contain
    bool needsDesk = false;  // run after a first sync
};

// Each case runs in a fresh fixture, so a case without needsDesk sees a profile with no server
// started and no sync done.
class CommandLineTest : public EndToEndTest, public ::testing::WithParamInterface<CliCase> {};

TEST_P(CommandLineTest, ExitStatusAndMessage) {
    const CliCase& c = GetParam();
    // Only cases that look up tickets or the log-in lists need the server and the downloaded data.
    if (c.needsDesk) {
        StartServer();
        FirstSync();
    }
    const RunResult r = profile.Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The expected text is a substring, so the start of a longer message that ends in 'Next: ' is
    // enough.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // A failure at run time (status 1) must fit on one line of standard error; usage errors
    // (status 2) are not held to this.
    if (c.status == 1) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
}

// The cases cover unknown commands and options with their suggestions, numbers out of range,
// options that exclude each other, commands run with no database configured, values that look like
// options, ids missing from the last log-in's lists, the --drop command, and the program's own
// checks with their 'Next:' advice.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CliCase{{"frobnicate"}, 2, "unknown command 'frobnicate' (see dorvex --help)"},
                      CliCase{{"tikets"}, 2, "unknown command 'tikets'; did you mean 'tickets'?"},
                      CliCase{{"tickets", "--jsno"}, 2, "unknown option '--jsno'; did you mean '--json'?"},
                      CliCase{{}, 2, "missing command"},
                      CliCase{{"tickets", "--sort", "9"}, 2, "--sort must be a whole number from 0 to 7"},
                      CliCase{{"--yes", "tickets", "--no"}, 2, "--yes and --no cannot be given together"},
                      CliCase{{"reply", "X"}, 2, "give either --text or --text-file"},
                      CliCase{{"show", "NO-SUCH"}, 1, "dorvex show: A ticket with the ID 'NO-SUCH' was not found. Next: ", true},
                      CliCase{{"pending"}, 1, "dorvex pending: no database is configured (the default is "},
                      CliCase{{"tickets"}, 1, "dorvex tickets: no database is configured (the default is "},
                      CliCase{{"show", "X"}, 1, "'dorvex --yes sync' creates it and downloads the tickets"},
                      CliCase{{"note", "X", "--text", "t"}, 1, "dorvex note: no database is configured"},
                      // Values that look like options, negative numbers.
                      CliCase{{"reply", "X", "--text", ""}, 2, "the reply is empty; nothing was queued"},
                      CliCase{{"reply", "X", "--text", "a", "--text", "b"}, 2, "--text given twice"},
                      CliCase{{"reply", "X", "--text-file", "/no/such/file"}, 1, "cannot read '/no/such/file'"},
                      CliCase{{"bill", "X", "--worked", "-5"}, 2,
                              "--worked must be a whole number from 0 to 2147483647, not '-5'"},
                      CliCase{{"tickets", "--sort", "-1"}, 2, "--sort must be a whole number from 0 to 7, not '-1'"},
                      CliCase{{"show", "X", "--page", "-2"}, 2, "--page must be a whole number from 1 to"},
                      CliCase{{"tickets", "--asc", "--desc"}, 2, "--asc and --desc cannot be given together"},
                      CliCase{{"--quiet", "sync", "--progress"}, 2, "--quiet and --progress cannot be given together"},
                      CliCase{{"sync", "--json=1"}, 2, "--json takes no value"},
                      CliCase{{"help", "frobnicate"}, 2, "no help on 'frobnicate'"},
                      // Ids the login data does not hold.
                      CliCase{{"set", "X", "status", "99"}, 2,
                              "status '99' is not in the lists of the last log-in; choose one of: 1 Open, ", true},
                      CliCase{{"set", "X", "owner", "-1"}, 2, "owner '-1' is not in the lists of the last log-in", true},
                      CliCase{{"set", "X", "priority", "Urgent!"}, 2, "choose one of: 1 Low, 2 Medium", true},
                      CliCase{{"bill", "X", "--worked", "5", "--worker", "Nobody"}, 2,
                              "worker 'Nobody' is not in the lists of the last log-in", true},
                      // The drop command.
                      CliCase{{"pending", "--drop", "X", "propchange", "colour"}, 2, "unknown property 'colour'"},
                      CliCase{{"pending", "--drop", "X", "billing", "-1"}, 2, "billing id must be a whole number from 1"},
                      CliCase{{"pending", "--drop", "X", "sketch"}, 2, "unknown kind of change 'sketch'"},
                      CliCase{{"pending", "--drop", "X", "reply"}, 1, "no such change is queued", true},
                      CliCase{{"bill", "X", "--worked", "0"}, 1,
                              "dorvex bill: Please enter a value greater than zero for the time worked. Next: give --worked"},
                      CliCase{{"bill", "X", "--worked", "45", "--billable", "50"}, 1,
                              "dorvex bill: The time billable cannot be greater than the time worked. Next: give --billable"},
                      CliCase{{"config", "set", "postspp", "0"}, 1,
                              "dorvex config: You must choose a value of at least 1 (one) for ticket posts per page. Next: "},
                      CliCase{{"config", "set", "url", ""}, 1, "dorvex config: You must enter a URL. Next: give the server's address"}));

TEST_F(EndToEndTest, ThePasswordIsStoredOnlyAsItsDigest) {
    // The password is read from standard input; the line break ending it is not hashed, since the
    // digest checked is that of 's3cret pass'.
    ASSERT_EQ(profile.Run({"config", "password"}, "s3cret pass\n").status, 0);
    std::ifstream in(profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg");
    const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The settings file holds the line "pass"="<digest>", and the clear text appears nowhere in
    // it.
    EXPECT_NE(settings.find("\"pass\"=\"" + Md5("s3cret pass") + "\""), std::string::npos) << settings;
    EXPECT_EQ(settings.find("s3cret"), std::string::npos);
    // config show only says that a password is set; the digest itself is not printed.
    const RunResult shown = profile.Run({"config", "show"});
    EXPECT_NE(shown.out.find("password\t(set)"), std::string::npos);
    EXPECT_EQ(shown.out.find(Md5("s3cret pass")), std::string::npos);
    // An empty line keeps the stored digest.
    ASSERT_EQ(profile.Run({"config", "password"}, "\n").status, 0);
    // Read again after the empty answer: the same digest is still in the file.
    std::ifstream again(profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg");
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.find(Md5("s3cret pass")), std::string::npos);
}

// Another command, a cron job or the window starts in another folder: a relative database or
// attachment folder must still name the same place there.
TEST_F(EndToEndTest, RelativePathsAreStoredWhole) {
    // 'sub/../my.db' is stored resolved against the folder the command ran in, with 'sub/..' gone
    // and that folder in front.
    ASSERT_EQ(profile.Run({"config", "set", "db", "sub/../my.db"}).status, 0);
    ASSERT_EQ(profile.Run({"config", "set", "attpath", "files"}).status, 0);
    const std::string shown = profile.Run({"config", "show"}).out;
    // The command runs in the test process's current folder, which the expected paths are built
    // from.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_NE(shown.find("\ndb\t" + here + "/my.db\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nattpath\t" + here + "/files\n"), std::string::npos) << shown;
}

TEST_F(EndToEndTest, EveryCommandHasHelp) {
    // The help command itself is in the list, so 'help --help' must also give usage and an
    // example.
    for (const char* command : {"config", "sync", "tickets", "show", "pending", "lists", "reply", "note", "forward",
                                "set", "bill", "delete", "attachments", "help"}) {
        const RunResult r = profile.Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: dorvex ") + command, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Example"), std::string::npos) << r.out;
        EXPECT_EQ(profile.Run({"help", command}).out, r.out) << command;
    }
    EXPECT_EQ(profile.Run({"--help"}).status, 0);
    // Plain 'help' and '--help' print the same overview.
    EXPECT_EQ(profile.Run({"help"}).out, profile.Run({"--help"}).out);
}

// Splits text at each line break into lines without their breaks. A final line break adds no empty
// line, and text that does not end in one keeps its last piece. For example, 'a\nb\n' and 'a\nb'
// both give 'a' and 'b', and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // When end is npos, end - start is still large enough for substr to take the rest of the
        // text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// What a script hands over is queued as it was typed, whatever it looks like.
TEST_F(EndToEndTest, ValuesThatLookLikeOptionsAreQueuedAsTyped) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // '-h' after --text is the reply's text, not a request for help.
    ASSERT_EQ(profile.Run({"reply", ticket, "--text", "-h"}).status, 0);
    // '--yes' after --text is the note's text, and the ticket id stands after '--'.
    ASSERT_EQ(profile.Run({"note", "--text", "--yes", "--", ticket}).status, 0);
    // '-5' is the notes value; with no --billable, the billable time follows the worked time of 5.
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "5", "--notes", "-5"}).status, 0);
    const std::string pending = profile.Run({"pending", "--json"}).out;
    EXPECT_NE(pending.find("\"contents\":\"-h\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"contents\":\"--yes\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"notes\":\"-5\""), std::string::npos) << pending;
    EXPECT_NE(pending.find("\"timespent\":5,\"timebillable\":5"), std::string::npos) << pending;
}

// A text from standard input is queued whole; a file that is not UTF-8 text is refused, not
// queued as garbage (a UTF-16 file was queued as "\xef\xbf\xbd\xef\xbf\xbdH" with exit status 0).
TEST_F(EndToEndTest, TextFilesMustBeUtf8AndDashIsStandardInput) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // '-' reads the text from standard input; the UTF-8 'é' and both line breaks, the last
    // included, must be queued unchanged.
    RunResult r = profile.Run({"reply", ticket, "--text-file", "-"}, "line one\nline \xc3\xa9 two\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string queued = profile.Run({"pending", "--json"}).out;
    // The JSON escapes each line break as a backslash and 'n', and it keeps the UTF-8 bytes as
    // they are.
    EXPECT_NE(queued.find("\"contents\":\"line one\\nline \xc3\xa9 two\\n\""), std::string::npos) << queued;

    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // The byte strings are given with their lengths so their zero bytes are kept. The UTF-16 text
    // is refused for its NUL before any UTF-8 check, and the lone 0xE9 byte of Latin-1 'é' is not
    // valid UTF-8.
    const Case cases[] = {
        {"utf16.txt", std::string("\xff\xfeH\0i\0", 6), "holds a NUL character"},
        {"latin1.txt", "caf\xe9\n", "is not UTF-8 text"},
        {"nul.txt", std::string("a\0b", 3), "holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = profile.Root() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Each bad text is tried both as a named file and on standard input, with --yes so that no
        // question stops the run first.
        r = profile.Run({"--yes", "note", ticket, "--text-file", file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
        r = profile.Run({"--yes", "reply", ticket, "--text-file", "-"}, c.bytes);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    }
    EXPECT_EQ(profile.Run({"pending", "--json"}).out, queued);  // nothing replaced, nothing added
}

// Only the synchronisation creates a database; every other command names the path and the way.
TEST_F(EndToEndTest, AMissingDatabaseIsNeverCreatedByAccident) {
    StartServer();
    // The configured folder exists but holds no file, so only the database file itself is missing.
    const auto db = profile.Root() / "elsewhere" / "desk.db";
    std::filesystem::create_directories(db.parent_path());
    ASSERT_EQ(profile.Run({"config", "set", "db", db.string()}).status, 0);
    // Every command except sync must fail with one line naming the path and the next step, and
    // must leave no file behind.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"pending"}, {"--yes", "tickets"}, {"show", "X"}, {"--yes", "note", "X", "--text", "t"},
             {"--yes", "reply", "X", "--text", "t"}, {"bill", "X", "--worked", "5"}, {"--yes", "delete", "X"}}) {
        SCOPED_TRACE(command.back());
        const RunResult r = profile.Run(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("there is no database at " + db.string() + ". Next: 'dorvex --yes sync' creates it"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(db));
    }
    // An empty file left by an earlier version is no database: named, and replaced by the sync.
    std::ofstream(db).close();
    // An empty file is reported as empty, not opened as if it were a database.
    RunResult r = profile.Run({"pending"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(db.string() + " is an empty file, not a database"), std::string::npos) << r.err;
    // --yes answers the sync's question, so the sync replaces the empty file with a new database.
    r = profile.Run({"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Database created successfully."), std::string::npos) << r.err;
    EXPECT_FALSE(AnyTicket().empty());
}

// The pending-change manager's question, answered by --yes or --no, and exactly one change gone.
TEST_F(EndToEndTest, AQueuedChangeIsDroppedAfterTheManagersQuestion) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // Five changes, a note, two property changes and two billings, so that dropping one of a kind
    // can be told apart from dropping all of them.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"note", ticket, "--text", "keep me"},
             {"set", ticket, "status", "Closed"},
             {"set", ticket, "priority", "Low"},
             {"bill", ticket, "--worked", "10", "--notes", "first"},
             {"bill", ticket, "--worked", "20", "--notes", "second"}}) {
        ASSERT_EQ(profile.Run(command).status, 0) << command.back();
    }
    const std::string before = profile.Run({"pending"}).out;
    // --no answers the confirmation with No: the status is 1, the question is shown with its
    // answer, and the listing is unchanged.
    RunResult r = profile.Run({"--no", "pending", "--drop", ticket, "note"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Alert: Are you sure you wish to delete the selected items?  This process is irreversible!\n"
                         "(answered No by --no)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(profile.Run({"pending"}).out, before);

    // Billing 1 is the first billing queued here, the one with the notes 'first'.
    r = profile.Run({"--yes", "pending", "--drop", ticket, "billing", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Information: All selected items were successfully deleted."), std::string::npos) << r.err;
    // The status change is dropped twice; the second attempt finds nothing and fails with status
    // 1.
    ASSERT_EQ(profile.Run({"--yes", "pending", "--drop", ticket, "propchange", "status"}).status, 0);
    EXPECT_EQ(profile.Run({"--yes", "pending", "--drop", ticket, "propchange", "status"}).status, 1);
    const std::string after = profile.Run({"pending"}).out;
    // What remains is the note, the priority change and the second billing, in the listing's
    // order.
    EXPECT_EQ(after, ticket + "\tNote\tkeep me\n" + ticket + "\tPropchange\tPriority\n" + ticket + "\tBilling\tsecond\n");
}

// "--text \"$MSG\"" with MSG empty, or a second reply by mistake, must not silently throw the
// queued one away.
TEST_F(EndToEndTest, ReplacingAQueuedReplyIsSaidAndNoKeepsIt) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"reply", ticket, "--text", "first"}).status, 0);
    // A second reply replaces the first with status 0, but standard error warns and quotes the
    // text being replaced.
    RunResult r = profile.Run({"reply", ticket, "--text", "second"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: replacing the reply already queued for " + ticket + " (\"first\")"),
              std::string::npos)
        << r.err;
    // --no refuses the replacement: status 1, and 'second' stays queued.
    r = profile.Run({"--no", "reply", ticket, "--text", "third"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing was queued; the earlier reply stays"), std::string::npos) << r.err;
    // An empty --text is a usage error (status 2) and leaves the queued reply alone.
    EXPECT_EQ(profile.Run({"reply", ticket, "--text", ""}).status, 2);
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tReply\tsecond\n");
}

// A change the server rejects: exit status 3, and once it is dropped the next run is clean.
TEST_F(EndToEndTest, ASyncWithRejectedChangesExitsThreeUntilTheyAreDropped) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // A second profile on the same server deletes the ticket and syncs, so the note queued below
    // names a ticket the server no longer holds.
    Profile colleague;
    colleague.PointAt(*server);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "delete", ticket}).status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);

    ASSERT_EQ(profile.Run({"note", ticket, "--text", "too late"}).status, 0);
    const std::string pending = profile.Run({"pending", "--json"}).out;
    const std::size_t at = pending.find("\"ticketid\":");
    ASSERT_NE(at, std::string::npos) << pending;
    // The eleven characters of '"ticketid":' are skipped, and stoi reads the digits after them,
    // stopping at the next comma.
    const std::string ticketid = std::to_string(std::stoi(pending.substr(at + 11)));
    RunResult r = profile.Run({"--yes", "sync"});
    // Status 3, an 'error' line on standard output, and the status named on standard error.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("error\t"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("(exit status 3)"), std::string::npos) << r.err;
    EXPECT_EQ(profile.Run({"--yes", "sync"}).status, 3);  // still queued, still rejected

    // No longer downloaded: the ticket id names it, in the listing and for --drop.
    EXPECT_EQ(profile.Run({"pending"}).out, ticketid + "\tNote\ttoo late\n");
    ASSERT_EQ(profile.Run({"--yes", "pending", "--drop", ticketid, "note"}).status, 0);
    EXPECT_EQ(profile.Run({"--yes", "sync"}).status, 0);
}

// Every --json output, checked against the schema that dorvex help json prints.
TEST_F(EndToEndTest, EveryJsonOutputFitsTheDocumentedSchema) {
    const std::string help = profile.Run({"help", "json"}).out;
    const dvx::test::Json schema = dvx::test::JsonReader::Read(help);
    const dvx::test::SchemaCheck check(schema);
    // Checks one output against a named schema definition. The output must be a single non-empty
    // line ending in a line break and must parse as JSON, and each fault the check finds becomes a
    // failure of its own.
    auto fits = [&](const char* definition, const RunResult& r) {
        SCOPED_TRACE(definition);
        ASSERT_NE(check.Definition(definition), nullptr);
        ASSERT_FALSE(r.out.empty()) << r.err;
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
        dvx::test::Json document;
        // A parse error becomes a failure that shows the output, and FAIL() returns from the
        // lambda so the schema check is skipped.
        try {
            document = dvx::test::JsonReader::Read(r.out);
        } catch (const std::exception& e) {
            FAIL() << e.what() << " in " << r.out;
        }
        for (const std::string& fault : check.Check(document, *check.Definition(definition))) ADD_FAILURE() << fault;
    };

    StartServer();
    fits("lists", profile.Run({"lists", "--json"}));  // before any log-in: the lists are empty
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    // Two tickets are needed, one to receive a change of each kind and one to delete.
    ASSERT_GE(ids.size(), 2u);
    const std::string a = ids[0], b = ids[1];
    // One change of each kind these commands queue, including a reply holding a four-byte UTF-8
    // character.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"reply", a, "--text", "a reply \xf0\x9f\x98\x80"},
             {"note", a, "--text", "a note", "--user"},
             {"forward", a, "--to", "lead@example.com", "--text", "FYI"},
             {"set", a, "owner", "unassigned"},
             {"set", a, "status", "2"},
             {"bill", a, "--worked", "30", "--billable", "0", "--notes", "n"},
             {"--yes", "delete", b}}) {
        ASSERT_EQ(profile.Run(command).status, 0) << command.front();
    }
    fits("pending", profile.Run({"pending", "--json"}));
    fits("tickets", profile.Run({"tickets", "--all", "--json"}));
    fits("show", profile.Run({"show", a, "--json"}));
    fits("show", profile.Run({"show", a, "--page", "1", "--json"}));
    fits("lists", profile.Run({"lists", "--json"}));
    fits("search", profile.Run({"search", "vpn", "--json"}));
    fits("search", profile.Run({"search", "no-such-word-anywhere", "--json"}));
    const std::string withFiles = TicketWithAttachments();
    fits("attachments", profile.Run({"attachments", withFiles, "--list", "--json"}));  // none yet: []
    // Requesting the attachments queues them; after the sync below, the listing starts with a file
    // entry.
    ASSERT_EQ(profile.Run({"attachments", withFiles}).status, 0);
    fits("sync", profile.Run({"--yes", "sync", "--json"}));
    const RunResult files = profile.Run({"attachments", withFiles, "--list", "--json"});
    EXPECT_EQ(files.out.rfind("[{\"filename\":", 0), 0u) << files.out;
    fits("attachments", files);
    fits("show", profile.Run({"show", withFiles, "--json"}));
    // A failed run carries its failure.
    ASSERT_EQ(profile.Run({"config", "set", "url", "http://127.0.0.1:1/"}).status, 0);
    const RunResult failed = profile.Run({"--yes", "sync", "--json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("\"result\":\"failed\""), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("\"failure\":{\"stage\":1,\"stagename\":\"log in\""), std::string::npos) << failed.out;
    fits("sync", failed);
}

// Search from a script: the exit status says whether anything matched, a cron sync keeps the
// index current, and a ticket somebody else changed is listed as new until it is shown.
TEST_F(EndToEndTest, SearchAndNewActivityFromTheCommandLine) {
    StartServer();
    FirstSync();
    // Two words match regardless of case and accents, and the output shows them bracketed as
    // stored, 'Déjà' and 'vu'.
    RunResult r = profile.Run({"search", "DEJA", "VU"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[D\xc3\xa9j\xc3\xa0] [vu]"), std::string::npos) << r.out;
    // No match gives status 1 and a message, so a script can branch on the status alone.
    r = profile.Run({"search", "no-such-word-anywhere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no ticket matches no-such-word-anywhere"), std::string::npos) << r.err;
    // '*' on its own is refused as a usage error (status 2).
    EXPECT_EQ(profile.Run({"search", "*"}).status, 2);
    // --limit 2 cuts the result to two rows.
    EXPECT_EQ(FirstColumn(profile.Run({"search", "vpn", "--limit", "2"}).out).size(), 2u);
    // Right after the first sync, no ticket counts as new.
    EXPECT_TRUE(profile.Run({"tickets", "--all", "--new"}).out.empty());

    // A colleague's note is news; the user's own note, sent with the same sync, is not.
    Profile colleague;
    // A second profile logs in as another user, with its password read from standard input.
    colleague.PointAt(*server);
    ASSERT_EQ(colleague.Run({"config", "set", "user", "juergen"}).status, 0);
    ASSERT_EQ(colleague.Run({"config", "password"}, "juergen\n").status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);
    // Department 1's tickets are downloaded by both users; the colleague notes the first of them,
    // and the user notes the second.
    const std::vector<std::string> shared = FirstColumn(colleague.Run({"tickets", "--all", "--department", "1"}).out);
    ASSERT_GE(shared.size(), 2u);
    const std::string ticket = shared[0], own = shared[1];
    ASSERT_EQ(colleague.Run({"note", ticket, "--text", "checked the tunnel logs"}).status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);
    ASSERT_EQ(profile.Run({"note", own, "--text", "called the customer back"}).status, 0);
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    // Only the colleague's ticket is new; the one the user noted and sent in the same sync is not.
    EXPECT_EQ(FirstColumn(profile.Run({"tickets", "--all", "--new"}).out), (std::vector<std::string>{ticket}));
    r = profile.Run({"search", "tunnel logs"});
    EXPECT_EQ(FirstColumn(r.out), (std::vector<std::string>{ticket})) << r.out << r.err;
    // No 'Indexing' on standard error: the sync had already updated the search index.
    EXPECT_EQ(r.err.find("Indexing"), std::string::npos) << "the sync brought the index up to date: " << r.err;
    // Showing the ticket clears its new mark.
    ASSERT_EQ(profile.Run({"show", ticket}).status, 0);
    EXPECT_TRUE(profile.Run({"tickets", "--all", "--new"}).out.empty());
}

// A sync piped to a file or run by cron: one line per stage; --quiet nothing; --progress every
// step, and a new stage never shows the last stage's status.
TEST_F(EndToEndTest, APipedSyncPrintsOneLinePerStage) {
    StartServer();
    FirstSync();
    RunResult r = profile.Run({"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With standard error captured rather than shown, each stage prints exactly one line of the
    // form 'n/4 name'.
    EXPECT_EQ(r.err, "1/4 log in\n2/4 send client data\n3/4 synchronize tickets\n4/4 log out\n");
    r = profile.Run({"--yes", "--quiet", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // --progress prints every step, so there are more than the four stage lines.
    r = profile.Run({"--yes", "sync", "--progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    EXPECT_GT(lines.size(), 4u);
    std::string previousStatus;
    char previousStage = '0';
    for (const std::string& line : lines) {
        // Each line starts with the stage digit followed by '/4 '; any status follows ': '.
        ASSERT_TRUE(line.size() > 4 && line.compare(1, 3, "/4 ") == 0) << line;
        const std::size_t colon = line.find(": ");
        const std::string status = colon == std::string::npos ? "" : line.substr(colon + 2);
        // On a change of stage only, the new stage's first status must differ from the previous
        // stage's last one. For example, a stage 2 line ending ': Done' followed by a stage 3 line
        // ending ': Done' fails.
        if (line[0] != previousStage) {
            EXPECT_TRUE(status.empty() || status != previousStatus) << "stale status in: " << line;
        }
        previousStage = line[0];
        previousStatus = status;
    }
}

// A script reading `dorvex sync --json` has the verdicts as soon as they are printed, not when
// the work after them (the search index) is done: here that work waits for a lock held on the
// search file.
TEST_F(EndToEndTest, TheReportIsOutBeforeTheWorkAfterIt) {
    StartServer();
    FirstSync();
    // The search index is kept in a file beside the database, named after it with '.search' added.
    const std::filesystem::path search = profile.DataDir() / "dm.db.search";
    // A search file made anew, which the refresh must fill, and whose write lock is held.
    std::filesystem::remove(search);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(search.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, and the holder keeps it until its rollback, so the
    // sync's index refresh must wait.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = WAL; BEGIN IMMEDIATE; CREATE TABLE held (x)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Start does not wait for the process, so its output can be read while it is still running.
    std::unique_ptr<ChildProcess> sync = profile.Start({"--yes", "--quiet", "sync", "--json"});
    // Polls every 20 milliseconds, for at most 8 seconds, until the JSON report appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (sync->Out().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string out = sync->Out();
    // A zero-length wait: the process must still be running, held up by the lock.
    EXPECT_FALSE(sync->Wait(std::chrono::milliseconds(0))) << "the sync did not wait for the search file: " << sync->Err();
    // Rolling back releases the lock, and the sync can finish.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(sync->Wait(std::chrono::seconds(30)), 0) << sync->Err();
    EXPECT_FALSE(out.empty()) << "the report was held back until the process ended";
    // Nothing was printed after the report: the output read early is the whole of it.
    EXPECT_EQ(out, sync->Out());
}

// A failed sync ends with one line: the stage, the cause, what to do next.
TEST_F(EndToEndTest, AFailedSyncSaysWhatToDo) {
    StartServer();
    FirstSync();
    // A wrong password makes stage 1 fail; the last line must name the stage, the server's message
    // and the command that sets the password.
    ASSERT_EQ(profile.Run({"config", "password"}, "wrong\n").status, 0);
    RunResult r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    std::string last = Lines(r.err).back();
    EXPECT_NE(last.find("failed at stage 1/4 (log in): Authentication has failed."), std::string::npos) << last;
    EXPECT_NE(last.find("'dorvex config password'"), std::string::npos) << last;
    // The password 'demo' gives back a working log-in, so the next failures come from later
    // stages.
    ASSERT_EQ(profile.Run({"config", "password"}, "demo\n").status, 0);

    // A malformed answer is shown cut, not as kilobytes of XML on one line.
    server->Control("POST", "/control/faults", "malformed-xml@fetch");
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    for (const std::string& line : Lines(r.err)) EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
    EXPECT_NE(Lines(r.err).back().find("failed at stage 3/4 (synchronize tickets)"), std::string::npos) << r.err;
    // An empty fault list switches the fault off again.
    server->Control("POST", "/control/faults", "");

    const std::string url = "http://127.0.0.1:1/";
    // With the address set to port 1, the connection fails and the last line names the address to
    // check.
    ASSERT_EQ(profile.Run({"config", "set", "url", url}).status, 0);
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Lines(r.err).back().find("check the server address in use, " + url), std::string::npos) << r.err;

    // A CA bundle path that cannot be read is reported by name.
    profile.AddEnvironment("DORVEX_CA_BUNDLE=/no/such/bundle.pem");
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("DORVEX_CA_BUNDLE names '/no/such/bundle.pem', which cannot be read"), std::string::npos)
        << r.err;
}

TEST_F(EndToEndTest, ShowListsAttachmentsAndRefusesAPagePastTheEnd) {
    StartServer();
    FirstSync();
    const std::string ticket = TicketWithAttachments();
    ASSERT_FALSE(ticket.empty());

    // A page far past the last gives status 1, nothing on standard output and a message about the
    // number of pages.
    RunResult r = profile.Run({"show", ticket, "--page", "999"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("page(s) of posts"), std::string::npos) << r.err;

    // Listing before anything is downloaded, and listings that cannot be.
    const struct {
        std::vector<std::string> words;
        int status;
        const char* err;
    } listings[] = {
        {{"attachments", ticket, "--list"}, 0, "are downloaded; 'dorvex attachments "},
        {{"attachments", ticket, "--list", "--off"}, 2, "--list and --off do not go together"},
        {{"attachments", ticket, "--json"}, 2, "--json goes with --list"},
        {{"attachments", "NOPE-1", "--list"}, 1, "NOPE-1"},
    };
    // Each listing that cannot run, and the listing made before any download, prints nothing on
    // standard output.
    for (const auto& l : listings) {
        r = profile.Run(l.words);
        EXPECT_EQ(r.status, l.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(l.err), std::string::npos) << r.err;
    }

    // The attachments are requested and the sync then downloads them, before show is asked to list
    // them.
    ASSERT_EQ(profile.Run({"attachments", ticket}).status, 0);
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    r = profile.Run({"show", ticket});
    ASSERT_EQ(r.status, 0) << r.err;
    // Skips the 18 characters of a line break, 'Attachments:', a line break and four spaces; the
    // path is the rest of that line up to its last ' ('.
    const std::size_t at = r.out.find("\nAttachments:\n    ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at + 18, r.out.find('\n', at + 18) - at - 18);
    const std::string path = line.substr(0, line.rfind(" ("));
    // The file must lie under the profile's data folder and exist.
    EXPECT_EQ(path.rfind(profile.DataDir().string(), 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST_F(EndToEndTest, ListingsSelectSortAndCutAsAsked) {
    StartServer();
    FirstSync();
    // --status without --department: every department's tickets of that status.
    const std::string open = profile.Run({"tickets", "--all", "--status", "1", "--json"}).out;
    EXPECT_NE(open.find("\"statusid\":1"), std::string::npos) << open;
    for (const char* other : {"\"statusid\":2", "\"statusid\":3", "\"statusid\":4", "\"statusid\":5"}) {
        EXPECT_EQ(open.find(other), std::string::npos) << other;
    }
    // Sort 0 ascending must list the tickets in the reverse order of sort 0 descending.
    auto ids = FirstColumn(profile.Run({"tickets", "--all", "--sort", "0", "--asc"}).out);
    auto reversed = FirstColumn(profile.Run({"tickets", "--all", "--sort", "0", "--desc"}).out);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(ids, reversed);

    // The pending listing cuts at 25 characters, between characters.
    const std::string ticket = ids.front();
    const std::string emoji = "\xf0\x9f\x98\x80";
    // 24 letters, a four-byte emoji and 'bc' make 27 characters; the listing keeps the first 25,
    // with the emoji whole, and adds '...'.
    ASSERT_EQ(profile.Run({"note", ticket, "--text", std::string(24, 'a') + emoji + "bc"}).status, 0);
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\t" + std::string(24, 'a') + emoji + "...\n");

    // The lists that set and bill --worker take, and names in place of ids.
    const RunResult lists = profile.Run({"lists"});
    ASSERT_EQ(lists.status, 0) << lists.err;
    // The lists name each value with its id, so status 5 is 'Closed'.
    EXPECT_NE(lists.out.find("status\t5\tClosed\n"), std::string::npos) << lists.out;
    // A name in lower case is accepted in place of the id, and the change is queued with id 5 and
    // the listed name.
    ASSERT_EQ(profile.Run({"set", ticket, "status", "closed"}).status, 0);
    EXPECT_NE(profile.Run({"pending", "--json"}).out.find("\"property\":\"status\",\"valueid\":5,\"value\":\"Closed\""),
              std::string::npos);
}

TEST_F(EndToEndTest, ConfigShowKeepsEveryValueOnOneLine) {
    // A user name with a tab and a line break which, printed raw, would add a forged 'url' line.
    ASSERT_EQ(profile.Run({"config", "set", "user", "jane\tdoe\nurl\tforged"}).status, 0);
    const std::string shown = profile.Run({"config", "show"}).out;
    // Shown escaped as backslash-t and backslash-n, the value stays on one line.
    EXPECT_NE(shown.find("\nuser\tjane\\tdoe\\nurl\\tforged\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\nurl\tforged"), std::string::npos) << shown;
    // Values stored as numbers are shown with their meaning: view 7 and sort 6 ascending, the
    // values of a profile where neither was set.
    EXPECT_NE(shown.find("\nview\t7 (assigned, unassigned, mine)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nsort\t6 (Last Activity), ascending\n"), std::string::npos) << shown;
}

TEST_F(EndToEndTest, VersionsAndTheServersPortRange) {
    RunResult r = profile.Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("dorvex ", 0), 0u) << r.out;
    // The server binary runs in a temporary folder of its own.
    dvx::test::TempDir dir;
    ChildProcess version({DORVEX_SERVER_PATH, "--version"}, {}, dir.Path());
    EXPECT_EQ(version.Wait(std::chrono::seconds(10)), std::optional<int>(0));
    EXPECT_EQ(version.Out().rfind("dorvex-server ", 0), 0u) << version.Out();
    // A port above 65535 is refused with status 2, and the message names the highest allowed port.
    ChildProcess port({DORVEX_SERVER_PATH, "--port", "70000"}, {}, dir.Path());
    EXPECT_EQ(port.Wait(std::chrono::seconds(10)), std::optional<int>(2));
    EXPECT_NE(port.Err().find("65535"), std::string::npos) << port.Err();
}

}  // namespace
}  // namespace dvx::integration
