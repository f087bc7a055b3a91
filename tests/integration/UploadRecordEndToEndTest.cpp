// An upload whose verdicts never reach dorvex: the server may hold what it carried, and the next
// synchronisation sends none of it twice. Real processes, and what the server received.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "EndToEndFixture.h"
#include "JsonSchemaCheck.h"

namespace dvx::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kAwaitingVerdicts = "Waiting for the server's answer to the upload...";

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class UploadRecordEndToEnd : public EndToEndTest {
protected:
    std::size_t OnServer(const std::string& text) { return Occurrences(server->Control("GET", "/control/desk"), text); }
    void Queue(const std::vector<std::string>& command) {
        const RunResult r = profile.Run(command);
        ASSERT_EQ(r.status, 0) << command.front() << ": " << r.err;
    }
    // A sync of the queue whose upload's answer the server holds back (fault); null, after a failure,
    // when it never came to wait for that answer.
    std::unique_ptr<ChildProcess> SyncAwaitingVerdicts(const char* fault) {
        server->Control("POST", "/control/faults", fault);
        auto sync = profile.Start({"--yes", "--progress", "sync"});
        if (sync->WaitForErr(kAwaitingVerdicts, 30s)) return sync;
        ADD_FAILURE() << "the sync did not wait for the verdicts: " << sync->Err();
        return nullptr;
    }
};

// The server applies the upload and hangs up before its answer is out: the next sync downloads
// first, finds each change there, and sends only what was queued since.
TEST_F(UploadRecordEndToEnd, EveryChangeOfAnUploadWhoseAnswerWasLostArrivesOnce) {
    StartServer();
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    ASSERT_GE(ids.size(), 3u);
    const std::string a = ids[0], b = ids[1], c = ids[2];
    Queue({"reply", a, "--text", "Reply whose answer was lost"});
    Queue({"note", a, "--text", "Note whose answer was lost"});
    Queue({"bill", a, "--worked", "35", "--notes", "Billing whose answer was lost"});
    Queue({"set", a, "priority", "1"});
    Queue({"--yes", "delete", b});
    ASSERT_NE(OnServer("CDATA[" + b + "]]"), 0u);

    server->Control("POST", "/control/faults", "drop@push");
    EXPECT_EQ(profile.Run({"--yes", "sync"}).status, 1);
    server->Control("POST", "/control/faults", "");
    EXPECT_TRUE(fs::exists(profile.DataDir() / "dm.db.outbox"));
    Queue({"note", c, "--text", "Queued after the lost answer"});

    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"successes\":1,\"errors\":0"), std::string::npos) << "only the new note went out: " << r.out;
    EXPECT_NE(r.out.find("\"errorlist\":[]"), std::string::npos) << r.out;
    for (const char* text : {"Reply whose answer was lost", "Note whose answer was lost", "Billing whose answer was lost",
                             "Queued after the lost answer"}) {
        EXPECT_EQ(OnServer(text), 1u) << text;
    }
    EXPECT_EQ(OnServer("CDATA[" + b + "]]"), 0u);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_FALSE(fs::exists(profile.DataDir() / "dm.db.outbox"));
}

// The sync is killed while the server's answer to its upload is awaited (a slow answer, or none
// at all): the next one sends nothing twice, and a change queued since goes out as usual.
class KilledWhileAwaitingVerdicts : public UploadRecordEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledWhileAwaitingVerdicts, TheNextSyncSendsNothingTwice) {
    StartServer();
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    ASSERT_GE(ids.size(), 2u);
    Queue({"reply", ids[0], "--text", "Reply before the kill"});
    Queue({"bill", ids[0], "--worked", "20", "--notes", "Billed before the kill"});
    const auto sync = SyncAwaitingVerdicts(GetParam());
    ASSERT_TRUE(sync);
    sync->Signal(SIGKILL);
    ASSERT_TRUE(sync->Wait(10s).has_value());
    server->Control("POST", "/control/faults", "");
    EXPECT_EQ(OnServer("Reply before the kill"), 1u) << "the server had not applied the upload";
    EXPECT_TRUE(fs::exists(profile.DataDir() / "dm.db.outbox"));
    Queue({"--yes", "reply", ids[0], "--text", "Reply written after the kill"});
    Queue({"note", ids[1], "--text", "Noted after the kill"});

    const RunResult r = profile.Run({"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text : {"Reply before the kill", "Billed before the kill", "Reply written after the kill",
                             "Noted after the kill"}) {
        EXPECT_EQ(OnServer(text), 1u) << text;
    }
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_FALSE(fs::exists(profile.DataDir() / "dm.db.outbox"));
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledWhileAwaitingVerdicts, ::testing::Values("slow=20@push", "stall=60@push"),
                         [](const auto& info) { return std::string(info.index == 0 ? "SlowAnswer" : "NoAnswer"); });

// Ctrl-C once the body is out: the answer is awaited all the same, the accepted changes leave the
// queue, and only then does the sync end as canceled.
TEST_F(UploadRecordEndToEnd, CtrlCWhileTheVerdictsAreAwaitedWaitsForThem) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    Queue({"note", ticket, "--text", "Noted before Ctrl-C"});
    const auto sync = SyncAwaitingVerdicts("slow=40@push");
    ASSERT_TRUE(sync);
    sync->Signal(SIGINT);
    const auto status = sync->Wait(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 130) << sync->Err();
    EXPECT_EQ(Occurrences(sync->Err(), "Canceling..."), 0u) << sync->Err();
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    server->Control("POST", "/control/faults", "");
    ASSERT_EQ(profile.Run({"--yes", "sync"}).status, 0);
    EXPECT_EQ(OnServer("Noted before Ctrl-C"), 1u);
}

// A second Ctrl-C while the verdicts are awaited ends dorvex at once. What the upload carried stays
// on record: the next sync finds it in its download and sends nothing twice.
TEST_F(UploadRecordEndToEnd, ASecondCtrlCEndsAtOnceAndTheNextSyncSendsNothingTwice) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    Queue({"note", ticket, "--text", "Noted before two Ctrl-Cs"});
    const auto sync = SyncAwaitingVerdicts("slow=40@push");
    ASSERT_TRUE(sync);
    sync->Signal(SIGINT);
    std::this_thread::sleep_for(500ms);
    sync->Signal(SIGINT);
    const auto status = sync->Wait(5s);
    ASSERT_TRUE(status.has_value()) << "still waiting for the verdicts after the second Ctrl-C";
    EXPECT_EQ(*status, 130) << sync->Err();
    EXPECT_TRUE(fs::exists(profile.DataDir() / "dm.db.outbox"));
    const std::string pending = profile.Run({"pending"}).out;
    EXPECT_NE(pending, "") << "the note is unconfirmed, not dropped";
    EXPECT_EQ(pending.find("being sent"), std::string::npos) << "no sync runs: " << pending;
    EXPECT_EQ(OnServer("Noted before two Ctrl-Cs"), 1u);

    server->Control("POST", "/control/faults", "");
    const RunResult r = profile.Run({"--yes", "sync", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"successes\":0,\"errors\":0"), std::string::npos) << "nothing was sent again: " << r.out;
    EXPECT_EQ(OnServer("Noted before two Ctrl-Cs"), 1u);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_FALSE(fs::exists(profile.DataDir() / "dm.db.outbox"));
}

// A forward an interrupted upload may have delivered, which no download shows: dorvex sync keeps it
// queued, says so in one line and exits 3, however often it runs; --resend sends it once.
TEST_F(UploadRecordEndToEnd, AHeldForwardStaysQueuedUntilResendSendsItOnce) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    const std::string text = "Forward whose answer was lost";
    Queue({"forward", ticket, "--to", "lead@example.com", "--text", text});
    auto forwards = [&] { return Occurrences(server->Control("GET", "/control/forwards"), text); };
    server->Control("POST", "/control/faults", "drop@push");
    EXPECT_EQ(profile.Run({"--yes", "sync"}).status, 1);
    server->Control("POST", "/control/faults", "");
    ASSERT_EQ(forwards(), 1u) << "the server had not applied the upload";

    for (int run = 0; run < 2; ++run) {
        const RunResult r = profile.Run({"--yes", "--quiet", "sync"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(Occurrences(r.err, "\n"), 1u) << "one line: " << r.err;
        EXPECT_NE(r.err.find("forward of " + ticket + " stay"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'dorvex sync --resend'"), std::string::npos) << r.err;
        EXPECT_EQ(forwards(), 1u) << "after sync " << run + 1;
        EXPECT_NE(profile.Run({"pending"}).out.find("Forward"), std::string::npos);
    }

    RunResult r = profile.Run({"--yes", "sync", "--resend"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(forwards(), 2u) << "sent again once, as asked";
    r = profile.Run({"--yes", "sync", "--resend"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(forwards(), 2u) << "nothing is held any more";
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_FALSE(fs::exists(profile.DataDir() / "dm.db.outbox"));
}

// While an upload carries rows, they are listed as being sent by the sync's process, and neither
// dropped nor replaced; a change the upload does not carry is dropped and replaced as ever.
TEST_F(UploadRecordEndToEnd, RowsAnUploadCarriesAreShownAsBeingSentAndCannotBeTakenBack) {
    StartServer();
    FirstSync();
    const std::vector<std::string> ids = FirstColumn(profile.Run({"tickets", "--all"}).out);
    ASSERT_GE(ids.size(), 2u);
    const std::string a = ids[0], b = ids[1];
    Queue({"reply", a, "--text", "R1 being sent"});
    Queue({"note", a, "--text", "Note being sent"});
    Queue({"set", a, "priority", "1"});
    Queue({"bill", a, "--worked", "15", "--notes", "Billing being sent"});
    Queue({"--yes", "delete", b});
    const auto sync = SyncAwaitingVerdicts("slow=25@push");
    ASSERT_TRUE(sync);
    const std::string process = std::to_string(sync->Pid());
    const std::string refusal =
        "This change is being sent by the synchronisation running now (process " + process + "). Try again when it ends.";
    Queue({"note", b, "--text", "Queued during the upload"});

    const std::string listing = profile.Run({"pending"}).out;
    EXPECT_EQ(Occurrences(listing, "\tbeing sent (process " + process + ")\n"), 5u) << listing;
    EXPECT_EQ(Occurrences(listing, "Queued during the upload\n"), 1u) << "not carried: " << listing;
    const RunResult json = profile.Run({"pending", "--json"});
    EXPECT_EQ(Occurrences(json.out, "\"sentby\":" + process), 5u) << json.out;
    EXPECT_EQ(Occurrences(json.out, "\"sentby\":null"), 1u) << json.out;
    const std::string help = profile.Run({"help", "json"}).out;
    const dvx::test::Json schema =
        dvx::test::JsonReader::Read(help.front() == '{' ? help : help.substr(help.find("\n{") + 1));
    const dvx::test::SchemaCheck check(schema);
    ASSERT_NE(check.Definition("pending"), nullptr);
    for (const std::string& fault : check.Check(dvx::test::JsonReader::Read(json.out), *check.Definition("pending")))
        ADD_FAILURE() << fault;

    struct Refused {
        const char* what;
        std::vector<std::string> command;
    };
    const Refused refused[] = {
        {"drop the reply", {"--yes", "pending", "--drop", a, "reply"}},
        {"drop the note", {"--yes", "pending", "--drop", a, "note"}},
        {"drop the property change", {"--yes", "pending", "--drop", a, "propchange", "priority"}},
        {"drop the billing entry", {"--yes", "pending", "--drop", a, "billing", "1"}},
        {"drop the deletion", {"--yes", "pending", "--drop", b, "delete"}},
        {"replace the reply", {"--yes", "reply", a, "--text", "R2 must not follow R1"}},
        {"replace the note", {"--yes", "note", a, "--text", "Note that must not replace"}},
        {"replace the property change", {"set", a, "priority", "2"}},
        {"take back the deletion", {"delete", "--undo", b}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const RunResult r = profile.Run(c.command);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(refusal + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("successfully"), std::string::npos) << r.err;
    }
    EXPECT_EQ(profile.Run({"pending"}).out, listing) << "nothing changed in the queue";
    // What the upload does not carry is the user's as ever.
    Queue({"--yes", "note", b, "--text", "Replaced during the upload"});
    Queue({"--yes", "pending", "--drop", b, "note"});

    const auto status = sync->Wait(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << sync->Err();
    server->Control("POST", "/control/faults", "");
    for (const char* text : {"R1 being sent", "Note being sent", "Billing being sent"})
        EXPECT_EQ(OnServer(text), 1u) << text;
    for (const char* text : {"R2 must not follow R1", "Note that must not replace", "Queued during the upload",
                             "Replaced during the upload"})
        EXPECT_EQ(OnServer(text), 0u) << text;
    EXPECT_EQ(profile.Run({"pending"}).out, "");
}

// A tmpfs of its own, mounted for the test and gone with it.
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const char* size) : where_(where) {
        fs::create_directories(where);
        const std::string options = std::string("size=") + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Fills the disk with a file until only about left bytes are free.
    void FillUpTo(std::uint64_t left) {
        struct statvfs info {};
        ASSERT_EQ(::statvfs(where_.c_str(), &info), 0);
        const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        ASSERT_GT(free, left);
        std::ofstream filler(where_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (std::uint64_t written = 0; written + block.size() <= free - left; written += block.size()) filler << block;
        filler.close();
        ASSERT_TRUE(filler);
    }
    void Free() { fs::remove(where_ / "filler"); }

private:
    fs::path where_;
    bool mounted_ = false;
};

// 40 to 64 KiB left on the disk of the database: the accepted reply cannot leave the queue, and
// cron's syncs, one after another, never send it again.
TEST_F(UploadRecordEndToEnd, ANearlyFullDiskSendsAnAcceptedReplyOnce) {
    SmallDisk disk(profile.Root() / "small", "24m");
    if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (root is needed)";
    StartServer();
    ASSERT_EQ(profile.Run({"config", "set", "db", (profile.Root() / "small" / "dm.db").string()}).status, 0);
    FirstSync();
    const std::string ticket = AnyTicket();
    Queue({"reply", ticket, "--text", "Reply on a full disk"});
    disk.FillUpTo(48 * 1024);

    for (int run = 0; run < 4; ++run) {
        const RunResult r = profile.Run({"--yes", "--quiet", "sync"});
        EXPECT_NE(r.status, 0) << "the download needs room: " << r.err;
        if (run == 0) {
            EXPECT_NE(r.err.find("An error occurred while removing client side data entries."), std::string::npos)
                << "the disk left room to remove the reply: " << r.err;
        }
        EXPECT_EQ(OnServer("Reply on a full disk"), 1u) << "after sync " << run + 1 << ": " << r.err;
    }
    disk.Free();
    const RunResult r = profile.Run({"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(OnServer("Reply on a full disk"), 1u);
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_FALSE(fs::exists(profile.Root() / "small" / "dm.db.outbox"));
}

}  // namespace
}  // namespace dvx::integration
