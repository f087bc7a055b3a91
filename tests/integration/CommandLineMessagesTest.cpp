#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EndToEndFixture.h"
#include "JsonSchemaCheck.h"

// What dorvex says, and where, run as a script or a cron job runs it.
namespace dvx::integration {
namespace {

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The lines of a text that ends each with a line break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// How a failure is brought about before the command runs.
enum class Setup {
    Fault,          // the server's fault plan below
    HttpsAtPlain,   // the url says https:// at a plain server
    WrongPassword,
    NotADatabase,   // the db setting names a text file
    MissingFolder,  // the db setting names a file in a folder that does not exist
    FreshHome,      // nothing set at all
};

struct FailureCase {
    const char* name;
    Setup setup;
    const char* fault;
    std::vector<std::string> arguments;
    const char* cause;  // the whole cause, in the line
    const char* next;   // in the step after "Next: "
};

class FailureLineTest : public EndToEndTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void Prepare(const FailureCase& c) {
        if (c.setup == Setup::FreshHome) return;
        StartServer();
        FirstSync();
        switch (c.setup) {
            case Setup::Fault: server->Control("POST", "/control/faults", c.fault); break;
            case Setup::HttpsAtPlain:
                ASSERT_EQ(profile.Run({"config", "set", "url", "https" + server->Url().substr(4)}).status, 0);
                break;
            case Setup::WrongPassword: ASSERT_EQ(profile.Run({"config", "password"}, "wrong\n").status, 0); break;
            case Setup::NotADatabase: {
                const auto file = profile.Root() / "notes.txt";
                std::ofstream(file) << "not a database, only some notes\n";
                ASSERT_EQ(profile.Run({"config", "set", "db", file.string()}).status, 0);
                break;
            }
            case Setup::MissingFolder:
                ASSERT_EQ(profile.Run({"config", "set", "db", (profile.Root() / "gone" / "dm.db").string()}).status, 0);
                break;
            case Setup::FreshHome: break;
        }
    }
};

// One line, "dorvex CMD: cause. Next: step", the cause whole and the step fitting it; the boxes
// behind it only with --verbose.
TEST_P(FailureLineTest, OneLineWithTheCauseAndAFittingStep) {
    const FailureCase& c = GetParam();
    Prepare(c);
    std::vector<std::string> quiet{"--quiet"};
    quiet.insert(quiet.end(), c.arguments.begin(), c.arguments.end());
    const RunResult r = profile.Run(quiet);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    const std::string command = c.arguments.back() == "sync" ? "sync" : c.arguments.front();
    EXPECT_EQ(r.err.rfind("dorvex " + command + ": ", 0), 0u) << r.err;
    const std::size_t cause = r.err.find(c.cause);
    const std::size_t next = r.err.find(" Next: ");
    ASSERT_NE(cause, std::string::npos) << r.err;
    ASSERT_NE(next, std::string::npos) << r.err;
    EXPECT_LT(cause, next) << r.err;
    EXPECT_NE(r.err.find(c.next, next), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("registry"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("..."), std::string::npos) << "cut: " << r.err;

    std::vector<std::string> verbose{"--verbose"};
    verbose.insert(verbose.end(), c.arguments.begin(), c.arguments.end());
    if (c.setup == Setup::Fault) server->Control("POST", "/control/faults", c.fault);
    const RunResult loud = profile.Run(verbose);
    EXPECT_EQ(loud.status, 1);
    EXPECT_NE(loud.err.find(r.err), std::string::npos) << "the same line ends a verbose run: " << loud.err;
    if (c.setup != Setup::FreshHome) {
        EXPECT_GT(LineCount(loud.err), LineCount(r.err)) << loud.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureLineTest,
    ::testing::Values(
        FailureCase{"WrongDigest", Setup::Fault, "wrong-digest@fetch", {"--yes", "sync"},
                    "failed at stage 3/4 (synchronize tickets): The locally computed MD5-sum for received "
                    "zlib-compressed data does not match the sum sent by the server.",
                    "the server's answer arrived damaged: synchronise again"},
        FailureCase{"Truncated", Setup::Fault, "truncate@login", {"--yes", "sync"},
                    "Received trashed response from server (invalid header)!", "arrived damaged"},
        FailureCase{"Expired", Setup::Fault, "expire@push", {"--yes", "sync"}, "The session has expired.",
                    "synchronise again"},
        FailureCase{"HttpsAtAPlainServer", Setup::HttpsAtPlain, "", {"--yes", "sync"}, "wrong version number",
                    "does not speak HTTPS: give its http:// address with 'dorvex config set url URL'"},
        FailureCase{"WrongPassword", Setup::WrongPassword, "", {"--yes", "sync"}, "Authentication has failed.",
                    "'dorvex config password'"},
        FailureCase{"NotADatabase", Setup::NotADatabase, "", {"--yes", "sync"}, "file is not a database",
                    "name the right one with 'dorvex config set db PATH'"},
        FailureCase{"NotADatabaseForAListing", Setup::NotADatabase, "", {"tickets"}, "file is not a database",
                    "'dorvex config set db PATH'"},
        FailureCase{"MissingFolder", Setup::MissingFolder, "", {"--yes", "sync"},
                    "An error occurred while trying to create the DorvexMobile database!",
                    "/gone must exist and be writable"},
        FailureCase{"FreshHome", Setup::FreshHome, "", {"--yes", "sync"},
                    "the url, user and password settings are not set",
                    "set them with 'dorvex config set url URL', 'dorvex config set user NAME' and 'dorvex config "
                    "password'"},
        FailureCase{"UnknownTicket", Setup::Fault, "", {"show", "NO-SUCH"},
                    "A ticket with the ID 'NO-SUCH' was not found.", "'dorvex tickets --all' lists"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A fresh home is told what to set before anything else; no database appears for a sync that
// cannot log in.
TEST_F(EndToEndTest, AFreshHomeIsToldWhatToSetFirst) {
    const RunResult r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("Database created"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(profile.DataDir() / "dm.db"));
    ASSERT_EQ(profile.Run({"config", "set", "user", "demo"}).status, 0);
    EXPECT_NE(profile.Run({"sync"}).err.find("the url and password settings are not set. Next: set them with "
                                             "'dorvex config set url URL' and 'dorvex config password'"),
              std::string::npos);
}

// --quiet: nothing at all when all went well, also when changes were sent; a failure still says so.
TEST_F(EndToEndTest, QuietMeansQuiet) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"--quiet", "note", ticket, "--text", "sent quietly"}).status, 0);
    RunResult r = profile.Run({"--yes", "--quiet", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "sent aloud"}).status, 0);
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.out, "accepted\t" + ticket + "\tnote\n") << "without --quiet the verdicts are printed";
    server->Control("POST", "/control/faults", "drop@login");
    r = profile.Run({"--yes", "--quiet", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    server->Control("POST", "/control/faults", "");

    // The README's cron line, word for word but for where dorvex is, under cron's PATH and shell.
    std::ifstream in(std::string(DVX_SOURCE_DIR) + "/README.md");
    std::string line;
    while (std::getline(in, line) && line.rfind("*/15 * * * * ", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("*/15 * * * * /usr/local/bin/dorvex ", 0), 0u) << "no cron line in the README";
    std::string command = line.substr(std::string("*/15 * * * * ").size());
    command.replace(0, std::string("/usr/local/bin/dorvex").size(), DORVEX_PATH);
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "sent by cron"}).status, 0);
    ChildProcess cron({"/bin/sh", "-c", command}, profile.Environment(), profile.Root() / "work");
    EXPECT_EQ(cron.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << cron.Err();
    EXPECT_EQ(cron.Out() + cron.Err(), "") << "cron mails what a job prints";
    EXPECT_EQ(profile.Run({"pending"}).out, "");
}

// A listing cut short by a full disk must not pass for a whole one: exit status 1 and one line,
// whichever command wrote it.
TEST_F(EndToEndTest, AFailedWriteToStandardOutputIsAFailure) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "queued"}).status, 0);
    const std::vector<std::string> toFull{"/bin/sh", "-c", "exec \"$@\" > /dev/full", "sh"};
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"tickets", "--all"}, {"tickets", "--all", "--json"}, {"show", ticket}, {"search", "vpn"}, {"pending"},
             {"lists"}, {"config", "show"}, {"help"}, {"help", "json"}, {"sync", "--help"}, {"--version"},
             {"--yes", "sync", "--json"}}) {
        SCOPED_TRACE(command.front() + " " + command.back());
        const RunResult r = profile.RunThrough(toFull, command);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_NE(line.find("standard output could not be written (No space left on device)."), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("standard output"), r.err.rfind("standard output")) << "said once: " << r.err;
    }
}

// A script reading sync --json gets its document whatever stops the synchronisation, also when the
// companion program that runs it is missing or cannot be started.
TEST_F(EndToEndTest, SyncJsonPrintsItsDocumentWhenTheCompanionCannotRun) {
    const std::string help = profile.Run({"help", "json"}).out;
    const dvx::test::Json schema = dvx::test::JsonReader::Read(help);
    const dvx::test::SchemaCheck check(schema);
    StartServer();
    struct Case {
        const char* name;
        const char* companion;  // what lies beside the copied dorvex
        const char* message;
    };
    for (const Case& c : {Case{"missing", "", "the synchronisation program is missing"},
                          Case{"not executable", "touch \"$d/dorvex-sync\"", "could not be started (Permission denied)"}}) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("d=$(mktemp -d) && cp \"$0\" \"$d/dorvex\" && ") +
                                   (*c.companion ? std::string(c.companion) + " && " : std::string()) +
                                   "exec \"$d/dorvex\" \"$@\"";
        const RunResult r = profile.RunThrough({"/bin/sh", "-c", script}, {"--yes", "sync", "--json"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(LineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        ASSERT_EQ(LineCount(r.out), 1u) << r.out;
        const dvx::test::Json document = dvx::test::JsonReader::Read(r.out);
        for (const std::string& fault : check.Check(document, *check.Definition("sync"))) ADD_FAILURE() << fault;
        EXPECT_NE(r.out.find("\"result\":\"failed\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

// The schema alone, so that it can be saved and used; the prose is in the overview and docs/.
TEST_F(EndToEndTest, HelpJsonIsTheSchemaAlone) {
    const RunResult r = profile.Run({"help", "json"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.front(), '{');
    const dvx::test::Json schema = dvx::test::JsonReader::Read(r.out);
    const dvx::test::SchemaCheck check(schema);
    for (const char* command : {"sync", "tickets", "show", "search", "pending", "lists"}) {
        EXPECT_NE(check.Definition(command), nullptr) << command;
    }
    for (const std::string& text : {profile.Run({"help"}).out, profile.Run({"help", "search"}).out}) {
        EXPECT_NE(text.find("search"), std::string::npos);
    }
    EXPECT_NE(profile.Run({"help"}).out.find("--json (sync, tickets, show, search, pending, lists, attachments --list)"), std::string::npos);
}

// The value config show prints for a setting, or nothing.
std::string Shown(const std::string& listing, const std::string& name) {
    const std::size_t at = listing.find(name + "\t");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 1;
    return listing.substr(start, listing.find('\n', start) - start);
}

// --db and --config for one run, over DORVEX_DB and DORVEX_CONFIG, over the settings file; a
// relative path is taken from where dorvex runs.
TEST_F(EndToEndTest, TheDatabaseAndSettingsOfOneRun) {
    const std::string here = std::filesystem::current_path().string();
    const std::string standard = (profile.DataDir() / "dm.db").string();
    ASSERT_EQ(profile.Run({"config", "set", "db", standard}).status, 0);
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> flags;
        std::string db, settings;  // empty settings: the standard file
    };
    const Case cases[] = {
        {{}, {}, standard, ""},
        {{"DORVEX_DB=/tmp/env.db"}, {}, "/tmp/env.db", ""},
        {{"DORVEX_DB=/tmp/env.db"}, {"--db", "/tmp/flag.db"}, "/tmp/flag.db", ""},
        {{}, {"--db=sub/../rel.db"}, here + "/rel.db", ""},
        {{"DORVEX_CONFIG=/tmp/env.reg"}, {}, "", "/tmp/env.reg"},
        {{"DORVEX_CONFIG=/tmp/env.reg"}, {"--config", "other.reg"}, "", here + "/other.reg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> wrapper{"/usr/bin/env"};
        wrapper.insert(wrapper.end(), c.environment.begin(), c.environment.end());
        std::vector<std::string> arguments = c.flags;
        arguments.insert(arguments.end(), {"config", "show"});
        const RunResult r = profile.RunThrough(wrapper, arguments);
        SCOPED_TRACE(r.out);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string standardSettings = (profile.Root() / "config" / "Dorvex" / "DorvexMobile.reg").string();
        const std::string settings = c.settings.empty() ? standardSettings : c.settings;
        EXPECT_EQ(Shown(r.out, "settings"), settings);
        // Another settings file holds no db setting.
        EXPECT_EQ(Shown(r.out, "db"), c.settings.empty() ? c.db : "");
    }

    // A whole second desk for one run: its own database and settings, the standard ones untouched.
    StartServer();
    FirstSync();
    const std::string before = profile.Run({"config", "show"}).out;
    const std::string other = (profile.Root() / "other.reg").string();
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"--config", other, "config", "set", "url", server->Url()},
             {"--config", other, "config", "set", "user", "demo"}}) {
        ASSERT_EQ(profile.Run(command).status, 0);
    }
    ASSERT_EQ(profile.Run({"--config", other, "config", "password"}, "demo\n").status, 0);
    const std::string second = (profile.Root() / "second.db").string();
    const RunResult r = profile.Run({"--config", other, "--db", second, "--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(profile.Run({"config", "show"}).out, before);
    EXPECT_EQ(Shown(profile.Run({"--config", other, "config", "show"}).out, "db"), "");
    EXPECT_EQ(profile.Run({"--db", second, "tickets", "--all"}).out, profile.Run({"tickets", "--all"}).out);
}

// The proxy variables choose the route as they do for curl: http_proxy for an http:// server,
// no_proxy past it, https_proxy only for https://.
TEST_F(EndToEndTest, TheProxyVariablesAreHonoured) {
    StartServer();
    FirstSync();
    const std::string dead = "http://127.0.0.1:1/";
    struct Case {
        std::vector<std::string> environment;
        int status;
    };
    const Case cases[] = {
        {{"http_proxy=" + dead}, 1},
        {{"ALL_PROXY=" + dead}, 1},
        {{"http_proxy=" + dead, "no_proxy=127.0.0.1"}, 0},
        {{"https_proxy=" + dead}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> wrapper{"/usr/bin/env"};
        wrapper.insert(wrapper.end(), c.environment.begin(), c.environment.end());
        const RunResult r = profile.RunThrough(wrapper, {"--yes", "--quiet", "sync"});
        SCOPED_TRACE(c.environment.empty() ? "no proxy" : c.environment.front());
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 1) {
            EXPECT_NE(r.err.find("names (" + dead + ")"), std::string::npos) << r.err;
        }
    }
}

// What dorvex shows of files is what there is: a file kept after failing its checksum says so, an
// index rebuilt in a pipe takes one line; and "dorvex -- sync" is a sync.
TEST_F(EndToEndTest, FilesAreShownAsTheyAre) {
    StartServer();
    FirstSync();
    const std::string ticket = TicketWithAttachments();
    ASSERT_FALSE(ticket.empty());

    server->Control("POST", "/control/faults", "bad-attachment-md5");
    ASSERT_EQ(profile.Run({"attachments", ticket}).status, 0);
    RunResult r = profile.Run({"--yes", "--", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("were corrupted in transfer; MD5 checksum failed!"), std::string::npos) << r.out;
    r = profile.Run({"show", ticket});
    EXPECT_NE(r.out.find("bytes; damaged: it failed its checksum)"), std::string::npos) << r.out;
    EXPECT_NE(profile.Run({"show", ticket, "--json"}).out.find("\"damaged\":true"), std::string::npos);
    const auto listed = [&](const char* verdict) {
        const RunResult list = profile.Run({"attachments", ticket, "--list"});
        EXPECT_EQ(list.status, 0) << list.err;
        ASSERT_FALSE(list.out.empty()) << list.err;
        // path, size and verdict a line, the path one the window opens.
        for (const std::string& line : Lines(list.out)) {
            const std::size_t tab = line.find('\t');
            const std::filesystem::path path = line.substr(0, tab);
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << line;
            EXPECT_EQ(path.parent_path().filename(), ticket) << line;
            EXPECT_EQ(line.substr(tab + 1), std::to_string(std::filesystem::file_size(path)) + "\t" + verdict);
        }
    };
    listed("checksum failed");
    // Kept through a sync that does not touch it; gone with the file once it comes whole.
    server->Control("POST", "/control/faults", "");
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    EXPECT_NE(profile.Run({"show", ticket}).out.find("; damaged:"), std::string::npos);
    ASSERT_EQ(profile.Run({"attachments", ticket}).status, 0);
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    r = profile.Run({"show", ticket});
    EXPECT_NE(r.out.find("\nAttachments:\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("; damaged:"), std::string::npos) << r.out;
    listed("checksum passed");

    // A rebuilt index in a pipe: one line at most.
    std::filesystem::remove(profile.DataDir() / "dm.db.search");
    r = profile.Run({"search", "vpn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LE(LineCount(r.err), 1u) << r.err;
}

}  // namespace
}  // namespace dvx::integration
