/*
 * End-to-end tests that drive the built dorvex command against a demo desk running in its own
 * server process, through the fixture's Profile and ServerProcess. Each test starts the server,
 * runs a first sync that creates the database, then queues changes, syncs, and checks both the
 * command's own output and the server's state as returned by GET /control/desk. Faults are
 * switched on by posting a rule to /control/faults and off by posting an empty body, and tests
 * that set one clear it before a final sync that checks recovery.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "EndToEndFixture.h"

namespace dvx::integration {
namespace {

using namespace std::chrono_literals;

// A 1 x 1 truecolour PNG, as the sketch pane writes them.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xdc,
    0xcc, 0x59, 0xe7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Lower-cases byte by byte, passing each byte as unsigned char so bytes above 0x7f never reach
// tolower as negative values; the desk dump is lowered before digests and names are searched for
// in it.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST_F(EndToEndTest, TheRoadOfOneReply) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_FALSE(ticket.empty());

    // The text file holds an apostrophe and a two-byte UTF-8 character, and both files are written
    // in binary mode so the bytes on disk are exactly the strings whose digests are looked for on
    // the server.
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
    // Sync lists each accepted change as a tab-separated line of the word accepted, the display id
    // and the kind of change.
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
    // The pager line ends with "N of M": rfind takes the last " of ", stoi reads the leading
    // digits after it and stops at the first non-digit, so "... 2 of 3\n" yields "3", the last
    // page, where the new post must appear.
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
    // With nothing queued and nothing changed on the server, the JSON summary must show zero
    // successes and errors, and the ticket listing must match the one taken before, byte for byte.
    EXPECT_EQ(again.out, "{\"result\":\"completed\",\"successes\":0,\"errors\":0,\"removalfailed\":false,\"accepted\":[],\"errorlist\":[]}\n");
    EXPECT_EQ(profile.Run({"tickets", "--all", "--json"}).out, before.out);
}

// A colleague's device deleted the ticket on the server meanwhile: the change is rejected, listed,
// stays queued, and the run says so with exit status 3.
TEST_F(EndToEndTest, ARejectedChangeIsListedAndStaysQueued) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    // The colleague has a profile and database of its own; it syncs, deletes and syncs again, so
    // the deletion is on the server before this profile uploads its property change.
    Profile colleague;
    colleague.PointAt(*server);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "delete", ticket}).status, 0);
    ASSERT_EQ(colleague.Run({"--yes", "sync"}).status, 0);

    ASSERT_EQ(profile.Run({"set", ticket, "department", "2"}).status, 0);
    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    // Exit status 3 marks a run that completed but had rejected changes, as opposed to 1 for a
    // failed run.
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("\"errors\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("does not exist."), std::string::npos) << r.out;
    // No longer downloaded: named by its ticket id.
    const std::string pending = profile.Run({"pending"}).out;
    // The rejected change stays queued, and since the ticket is gone from the download it is named
    // by its numeric ticket id: everything before the first tab must be digits.
    const std::size_t tab = pending.find('\t');
    ASSERT_NE(tab, std::string::npos) << pending;
    EXPECT_EQ(pending.substr(tab), "\tPropchange\tDepartment\n");
    EXPECT_EQ(pending.find_first_not_of("0123456789"), tab) << pending;
}

TEST_F(EndToEndTest, EveryQueueingCommandStoresAChangeTheServerAccepts) {
    StartServer();
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    ASSERT_GE(ids.size(), 2u);
    // The first ticket receives five changes and the second is deleted, so six changes are queued
    // and the sync below must report six successes.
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
    for (const char* expected : {"\"action\":\"Note\"", "\"notetype\":\"user\"", "\"action\":\"Forward\"",
                                 "\"action\":\"Propchange\"", "\"property\":\"priority\"", "\"billingid\":1",
                                 "\"billingid\":2", "\"data\":\"on site\"", "\"action\":\"Delete\""}) {
        EXPECT_NE(pending.find(expected), std::string::npos) << expected << " in " << pending;
    }
    EXPECT_EQ(pending.find("\"displayid\":\"" + a + "\",\"action\":\"Delete\""), std::string::npos);

    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"successes\":6,\"errors\":0"), std::string::npos) << r.out;
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    // The deleted ticket is no longer in the download, so showing it fails with status 1.
    EXPECT_EQ(profile.Run({"show", b}).status, 1);  // deleted on the server, gone from the download

    // Queuing a delete and then removing it with --undo must leave the queue empty again.
    ASSERT_EQ(profile.Run({"--yes", "delete", a}).status, 0);
    ASSERT_EQ(profile.Run({"delete", a, "--undo"}).status, 0);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
}

// Counts matches by resuming the search one character past each hit, so overlapping matches are
// counted too.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Cron and a person at a terminal: a second sync is refused while the first one runs; the reply it
// sends cannot be replaced meanwhile (the customer would get both), and a note queued meanwhile is
// neither lost nor taken for a change that was sent.
TEST_F(EndToEndTest, OverlappingSyncsSendTheQueueOnceAndKeepWhatWasQueuedMeanwhile) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    ASSERT_EQ(profile.Run({"reply", ticket, "--text", "Reply A"}).status, 0);
    ASSERT_EQ(profile.Run({"bill", ticket, "--worked", "25", "--notes", "booked once"}).status, 0);
    // slow=40@push delays the upload so the first sync is still running while the later commands
    // are issued.
    server->Control("POST", "/control/faults", "slow=40@push");

    auto first = profile.Start({"--yes", "--progress", "sync"});
    // Waiting for this progress text makes sure the upload is in flight before the second sync and
    // the replacement reply are tried.
    ASSERT_TRUE(first->WaitForErr("Waiting for the server's answer to the upload...", 30s)) << first->Err();
    const RunResult second = profile.Run({"--yes", "sync"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("A synchronisation is already running (process " + std::to_string(first->Pid()) + ")."),
              std::string::npos)
        << second.err;
    // A reply already being sent cannot be replaced; the attempt exits 1 and names the running
    // synchronisation.
    const RunResult replaced = profile.Run({"--yes", "reply", ticket, "--text", "Reply B"});
    EXPECT_EQ(replaced.status, 1);
    EXPECT_NE(replaced.err.find("This change is being sent by the synchronisation running now"), std::string::npos)
        << replaced.err;
    ASSERT_EQ(profile.Run({"note", ticket, "--text", "Noted meanwhile"}).status, 0);
    const auto status = first->Wait(120s);
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(*status, 0) << first->Err();

    // After the first sync only the note queued during it remains pending, and the server holds
    // the reply and the billing entry exactly once but not the note.
    EXPECT_EQ(profile.Run({"pending"}).out, ticket + "\tNote\tNoted meanwhile\n");
    std::string desk = server->Control("GET", "/control/desk");
    EXPECT_EQ(Occurrences(desk, "Reply A"), 1u);
    EXPECT_EQ(Occurrences(desk, "booked once"), 1u);
    EXPECT_EQ(Occurrences(desk, "Noted meanwhile"), 0u);

    server->Control("POST", "/control/faults", "");
    // With the fault cleared, the next sync sends the note; Reply B never reaches the server, and
    // nothing from the first upload is sent twice.
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    desk = server->Control("GET", "/control/desk");
    EXPECT_EQ(Occurrences(desk, "Reply A"), 1u);
    EXPECT_EQ(Occurrences(desk, "Reply B"), 0u);
    EXPECT_EQ(Occurrences(desk, "Noted meanwhile"), 1u);
    EXPECT_EQ(Occurrences(desk, "booked once"), 1u);
}

TEST_F(EndToEndTest, CtrlCDuringASlowDownloadCancelsAndKeepsTheTickets) {
    StartServer();
    FirstSync();
    const std::string before = profile.Run({"tickets", "--all"}).out;
    // slow=2000@fetch holds the download back; the note is queued first so the upload is accepted
    // before the download begins.
    server->Control("POST", "/control/faults", "slow=2000@fetch");
    ASSERT_EQ(profile.Run({"note", AnyTicket(), "--text", "sent before the cancel"}).status, 0);

    auto sync = profile.Start({"--yes", "--progress", "sync"});
    ASSERT_TRUE(sync->WaitForErr("Downloading tickets...", 20s)) << sync->Err();
    // SIGINT stands in for Ctrl-C, and the expected status 130 is 128 plus signal number 2; the
    // listing must be unchanged and the queue empty because only the download was cut short.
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
    // The server must have come up on https for the refusal below to mean anything.
    ASSERT_EQ(server->Url().rfind("https://127.0.0.1:", 0), 0u) << server->Url();

    // Without a CA bundle the sync fails with curl's certificate message and a hint that names
    // DORVEX_CA_BUNDLE; pointing that variable at the self-signed certificate, which is its own
    // issuer, lets the sync complete.
    RunResult r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SSL certificate problem"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Next: the server's certificate was not accepted: DORVEX_CA_BUNDLE"), std::string::npos) << r.err;

    profile.AddEnvironment("DORVEX_CA_BUNDLE=" + cert.string());
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(AnyTicket().empty());
}

// Asks for the attachments of every ticket that has some; their display ids.
std::vector<std::string> AskForEveryAttachment(Profile& profile) {
    // Scans the JSON text without a parser: 13 is the length of "displayid":" including its
    // quotes, and a ticket's fields are taken to run up to the next '}'.
    const std::string listing = profile.Run({"tickets", "--all", "--json"}).out;
    std::vector<std::string> asked;
    for (std::size_t at = listing.find("\"displayid\":\""); at != std::string::npos;
         at = listing.find("\"displayid\":\"", at + 1)) {
        const std::size_t start = at + 13, end = listing.find('"', start);
        const std::size_t object = listing.find('}', at);
        if (listing.substr(at, object - at).find("\"hasattachments\":true") == std::string::npos) continue;
        const std::string id = listing.substr(start, end - start);
        // Each request is checked to exit 0; the asked-for files are fetched by the next sync.
        EXPECT_EQ(profile.Run({"attachments", id}).status, 0) << id;
        asked.push_back(id);
    }
    return asked;
}

// Everything below the data folder's ticket folders.
std::vector<std::filesystem::path> AttachmentFiles(const Profile& profile) {
    std::vector<std::filesystem::path> files;
    // Only regular files in subfolders of the data folder count, so the database and its side
    // files, which sit directly in it, are left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile.DataDir())) {
        if (entry.is_regular_file() && entry.path().parent_path() != profile.DataDir()) files.push_back(entry.path());
    }
    return files;
}

TEST_F(EndToEndTest, AttachmentsAskedForArriveWithTheDownload) {
    StartServer();
    FirstSync();
    ASSERT_FALSE(AskForEveryAttachment(profile).empty()) << "the demo desk has no ticket with attachments";
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    EXPECT_FALSE(AttachmentFiles(profile).empty());
}

// A server that lies about an attachment's size gets nothing written, and the list says why.
TEST_F(EndToEndTest, AnAttachmentThatClaimsAnotherSizeIsNotSaved) {
    StartServer();
    FirstSync();
    // One fault claims 10 bytes, less than the file really has; the other claims 500001 bytes, one
    // more than the 500000-byte ceiling. Either way the sync exits 0, lists an error of type
    // attachment and writes no file, not even part of one.
    struct Case {
        const char* fault;
        const char* listed;
    } cases[] = {
        {"attachment-size=10@fetch", "are larger than its declared size of 10 bytes; the file was not saved."},
        {"attachment-size=500001@fetch", "is 500001 bytes, more than the largest attachment allowed (500000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The attachments are asked for again before each fault, so each sync has attachments to
        // fetch under that fault.
        ASSERT_FALSE(AskForEveryAttachment(profile).empty());
        server->Control("POST", "/control/faults", c.fault);
        const RunResult r = profile.Run({"--yes", "sync", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.listed), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"type\":\"attachment\""), std::string::npos) << r.out;
        EXPECT_EQ(AttachmentFiles(profile), std::vector<std::filesystem::path>{}) << "no file, whole or part";
    }
}

// A server whose answer never ends: the command stops at its ceiling and says so.
TEST_F(EndToEndTest, AnEndlessAnswerEndsTheSyncWithAClearText) {
    StartServer();
    FirstSync();
    ASSERT_EQ(profile.Run({"note", AnyTicket(), "--text", "kept for the next sync"}).status, 0);
    // Endless answers at login and at push must both stop at the response ceiling of 4194304 bytes
    // (4 x 1024 x 1024) with exit status 1.
    for (const char* fault : {"endless@login", "endless@push"}) {
        SCOPED_TRACE(fault);
        server->Control("POST", "/control/faults", fault);
        const RunResult r = profile.Run({"--yes", "sync"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("The server's answer is larger than 4194304 bytes, the most this request accepts."),
                  std::string::npos)
            << r.err;
    }
    server->Control("POST", "/control/faults", "");
    // The endless answer came after the server applied the upload: the next sync finds the note in
    // its download and does not send it again.
    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"successes\":0"), std::string::npos) << r.out;
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_EQ(Occurrences(server->Control("GET", "/control/desk"), "kept for the next sync"), 1u);
}

}  // namespace
}  // namespace dvx::integration
