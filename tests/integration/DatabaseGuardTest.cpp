// What guards a database on this machine, met by the real programs: the lock that keeps a second
// synchronisation off it, the modes of the files beside it, and the limits of the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "EndToEndFixture.h"

namespace dvx::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// A second configuration reaches the database by another name, or the files beside it go while
// the first synchronisation uploads: the second is refused all the same, and the server receives
// the reply once.
TEST_F(EndToEndTest, ASecondSyncIsRefusedWhicheverWayItComes) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    const fs::path database = profile.DataDir() / "dm.db";
    fs::create_directories(profile.Root() / "elsewhere");
    fs::create_symlink(database, profile.Root() / "elsewhere" / "symbolic.db");
    fs::create_hard_link(database, profile.Root() / "elsewhere" / "hard.db");
    Profile other;  // settings of its own
    other.PointAt(*server);
    const struct {
        const char* name;
        Profile* second;
        fs::path path;  // empty: the first one's path, every file beside the database removed
    } cases[] = {
        {"symbolic link", &other, profile.Root() / "elsewhere" / "symbolic.db"},
        {"hard link", &other, profile.Root() / "elsewhere" / "hard.db"},
        {"files beside removed", &profile, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("Reply past a ") + c.name;
        ASSERT_EQ(profile.Run({"reply", ticket, "--text", text}).status, 0);
        server->Control("POST", "/control/faults", "slow=100@push");
        auto first = profile.Start({"--yes", "--progress", "sync"});
        ASSERT_TRUE(first->WaitForErr("Sending data...", 30s)) << first->Err();
        if (c.path.empty()) {
            for (const auto& entry : fs::directory_iterator(profile.DataDir())) {
                const std::string name = entry.path().filename().string();
                if (name != "dm.db" && name != "dm.db-wal" && name != "dm.db-shm") fs::remove_all(entry.path());
            }
        } else {
            ASSERT_EQ(c.second->Run({"config", "set", "db", c.path.string()}).status, 0);
        }
        const RunResult second = c.second->Run({"--yes", "sync"});
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("A synchronisation is already running (process " + std::to_string(first->Pid()) + ")."),
                  std::string::npos)
            << second.err;
        const auto status = first->Wait(120s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << first->Err();
        server->Control("POST", "/control/faults", "");
        EXPECT_EQ(Occurrences(server->Control("GET", "/control/desk"), text), 1u);
    }
}

// The database made read-only for the user who synchronises (as after one run by root): the
// synchronisation does not go ahead unguarded, and says why.
TEST_F(EndToEndTest, ASyncThatCannotTakeTheLockDoesNotRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user is needed, and only root can become one here";
    const std::vector<std::string> asNobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const RunResult probe = profile.RunThrough(asNobody, {"--version"});
    if (probe.status != 0) GTEST_SKIP() << "dorvex cannot run as nobody here: " << probe.err;
    StartServer();
    FirstSync();
    ASSERT_EQ(profile.Run({"reply", AnyTicket(), "--text", "kept by the refused sync"}).status, 0);
    for (const auto& entry : fs::recursive_directory_iterator(profile.Root())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::chown(profile.Root().c_str(), 65534, 65534), 0);
    const fs::path database = profile.DataDir() / "dm.db";
    ASSERT_EQ(::chown(database.c_str(), 0, 0), 0);
    fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);

    const RunResult r = profile.RunThrough(asNobody, {"--yes", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The synchronisation lock '" + database.string() + "' cannot be opened: Permission denied."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("1/4"), std::string::npos) << "no stage ran";
    EXPECT_EQ(Occurrences(server->Control("GET", "/control/desk"), "kept by the refused sync"), 0u);
}

// Other local users read nothing of the desk, wherever the database is and whatever the umask.
TEST_F(EndToEndTest, FilesOfTheDatabaseAreTheOwnersAlone) {
    StartServer();
    const fs::path folder = profile.Root() / "shared";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    ASSERT_EQ(profile.Run({"config", "set", "db", (folder / "dm.db").string()}).status, 0);
    const std::vector<std::string> permissive{"/bin/sh", "-c", "umask 0; exec \"$@\"", "sh"};
    const RunResult r = profile.RunThrough(permissive, {"--yes", "sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        names.push_back(name);
        struct stat status {};
        ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dm.db", "dm.db.search", "dm.db.side"}));
}

// A file-size limit stops the spooled download: the synchronisation ends with the write's error
// and a failing status, not with SIGXFSZ.
TEST_F(EndToEndTest, AFileSizeLimitEndsTheSyncWithAMessage) {
    StartServer();
    FirstSync();
    // Another desk: the answer the database holds already would only be digested, not spooled.
    server->Control("POST", "/control/seed", "tickets=30");
    server->Control("POST", "/control/faults", "endless@fetch");
    const std::vector<std::string> limited{"/bin/sh", "-c", "ulimit -f 8192; exec \"$@\"", "sh"};
    const RunResult r = profile.RunThrough(limited, {"--yes", "sync"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ulimit -f"), std::string::npos) << r.err;
    server->Control("POST", "/control/faults", "");
    EXPECT_EQ(profile.Run({"--yes", "sync"}).status, 0);
}

}  // namespace
}  // namespace dvx::integration
