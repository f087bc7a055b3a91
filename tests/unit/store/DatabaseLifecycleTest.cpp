/*
 * Drives EnsureDatabase, CreateDatabase, OpenConfigured, Reindex and the page layout conversion
 * against a ScriptedHost. The host answers message boxes from a queue and records every box it
 * shows; the tests treat an unqueued answer as a decline. Each test gets an isolated profile for
 * the configured path and the data folder, plus a temporary directory. The tests check the
 * returned outcome, the exact box texts in order, the files left on disk, that the wait cursor
 * depth ends at zero, and how often the listener heard that login data was dropped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "StoreFixture.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "store/DatabaseLifecycle.h"
#include "store/PageLayout.h"
#include "store/Schema.h"
#include "store/SearchFile.h"
#include "store/SideFile.h"
#include "store/SQLiteTickets.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;
namespace fs = std::filesystem;

// These texts are compared verbatim, including the double spaces after full stops.
constexpr const char* kNoDatabase =
    "You currently do not have a database selected.  Would you like DorvexMobile to choose and create one for you?";
constexpr const char* kChooseManually =
    "You have chosen not to let DorvexMobile create a database for you.  Would you like to manually choose one now?";
constexpr const char* kCreated = "Database created successfully.";
constexpr const char* kCreateFailed = "An error occurred while trying to create the DorvexMobile database!";

// Counts how many times the code under test reported dropping login data.
class CountingListener final : public DatabaseResetListener {
public:
    void OnLoginDataDropped() override { ++calls; }
    int calls = 0;
};

// A private settings file and data folder; every box recorded.
class LifecycleTest : public ::testing::Test {
protected:
    // Flattens each recorded box to "Title: text" so whole sequences can be compared with one
    // EXPECT_EQ.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : host_.Boxes()) texts.push_back(box.title.ToUtf8() + ": " + box.text.ToUtf8());
        return texts;
    }
    fs::path DataFolder() const { return fs::path(DataDirectory().ToUtf8()); }
    // Only the file's existence matters to the tests, not its content.
    void WriteLoginXml() { std::ofstream(DataFolder() / "Login.XML") << "x"; }
    // Marks a database with one row in deletes; the id becomes one character, so only 0 to 9 build
    // valid SQL.
    static void MakeTicket(const String& path, int id) {
        SQLite db;
        ASSERT_TRUE(db.Open(path));
        std::u16string sql = u"INSERT INTO deletes VALUES(";
        sql += static_cast<char16_t>(u'0' + id);
        sql += u')';
        ASSERT_TRUE(db.Exec(sql.c_str()));
    }
    static std::int64_t Marks(const String& path) {
        SQLite db;
        // -1 tells "could not open" apart from an open database with no marks.
        if (!db.Open(path)) return -1;
        return QueryNumber(db, u"SELECT count(*) FROM deletes");
    }
    static String Configured() {
        String path;
        return ReadConfiguredPath(path) ? path : String(u"<none>");
    }

    IsolatedProfile profile_;
    TempDir dir_;
    ScriptedHost host_;
    CountingListener listener_;
    SQLiteTickets connection_;
};

TEST_F(LifecycleTest, FirstStartYesCreatesTheDefaultDatabaseAndLoads) {
    host_.QueueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Ready);
    EXPECT_TRUE(connection_.IsOpen());
    const String expected = String::FromUtf8((DataFolder() / "dm.db").string());
    EXPECT_EQ(DefaultDatabasePath(), expected);
    EXPECT_EQ(Configured(), expected);
    // Querying through connection_ shows it opened the new file and not merely created it.
    EXPECT_EQ(QueryNumber(connection_, u"SELECT count(*) FROM tickets"), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::string("Question: ") + kNoDatabase,
                                                 std::string("Information: ") + kCreated}));
    EXPECT_EQ(host_.WaitCursorDepth(), 0);
    // The listener is not called when there was no login data to drop.
    EXPECT_EQ(listener_.calls, 0);  // there was no login data to drop
}

TEST_F(LifecycleTest, FirstStartNoThenYesOpensTheSettingsAndCreatesNothing) {
    host_.QueueAnswer(MessageAnswer::No);
    host_.QueueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Stopped);
    // Declining creation and then accepting the manual choice posts message 1 and stops, with
    // nothing created or configured.
    EXPECT_EQ(host_.PostedMessages(), std::vector<int>{1});
    EXPECT_EQ(Configured(), u"<none>");
    EXPECT_FALSE(fs::exists(DataFolder() / "dm.db"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::string("Question: ") + kNoDatabase,
                                                 std::string("Question: ") + kChooseManually}));
}

TEST_F(LifecycleTest, FirstStartNoAndNoGoesOnWithoutADatabase) {
    // Both questions are declined, and the lifecycle then asks about a file named by the empty
    // configured path.
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Stopped);
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_TRUE(host_.PostedMessages().empty());
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[2],
              "Question: DorvexMobile was unable to find a database file named ''.  Would you like to create it now?");
}

TEST_F(LifecycleTest, ConfiguredButMissingIsCreatedOnYesWithoutLoading) {
    // The apostrophes check that the path reaches the box text and the file system unaltered.
    const String path = PathIn(dir_, "O'Brien's dm.db");
    ASSERT_TRUE(WriteConfiguredPath(path));
    host_.QueueAnswer(MessageAnswer::Yes);
    // A database created for a configured path is built but not loaded, so this call reports
    // Stopped and the next one reports Ready.
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Stopped);
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_EQ(Marks(path), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Question: DorvexMobile was unable to find a database file named '" + path.ToUtf8() +
                               "'.  Would you like to create it now?",
                           std::string("Information: ") + kCreated}));
    // the next filling finds it
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Ready);
}

TEST_F(LifecycleTest, ConfiguredButMissingAndDeclinedCreatesNothing) {
    const String path = PathIn(dir_, "gone.db");
    ASSERT_TRUE(WriteConfiguredPath(path));
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Stopped);
    // Declining leaves the setting in place, so the next start asks again.
    EXPECT_FALSE(fs::exists(dir_ / "gone.db"));
    EXPECT_EQ(Configured(), path);
}

TEST_F(LifecycleTest, UnreadableFileIsReportedAsAnOpenFailure) {
    const String path = PathIn(dir_, "notes.txt");
    // 2048 bytes of text make SQLite fail with its error 26, not-a-database, instead of treating
    // the file as missing.
    std::ofstream(dir_ / "notes.txt") << std::string(2048, 'n');
    ASSERT_TRUE(WriteConfiguredPath(path));
    EXPECT_EQ(EnsureDatabase(connection_, host_, &listener_), EnsureOutcome::Failed);
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error: Couldn't open database file '" + path.ToUtf8() +
                                                "'. SQL Error #26: 'file is not a database'"});
    EXPECT_EQ(host_.WaitCursorDepth(), 0);

    host_.QueueAnswer(MessageAnswer::Ok);
    // OpenConfigured shows the same error box again, answered with Ok.
    EXPECT_FALSE(OpenConfigured(connection_, host_));
    EXPECT_EQ(Texts().back(), Texts().front());
}

TEST_F(LifecycleTest, OpenConfiguredWithoutSettingSaysSo) {
    EXPECT_FALSE(OpenConfigured(connection_, host_));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error: Unable to get database location from registry!"});
}

TEST_F(LifecycleTest, OverwritingAfterYesEmptiesTheDatabaseAndDropsLoginData) {
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    MakeTicket(path, 1);
    WriteLoginXml();
    host_.QueueAnswer(MessageAnswer::Yes);
    // Accepting the overwrite empties the file, removes Login.XML and tells the listener exactly
    // once.
    EXPECT_TRUE(CreateDatabase(path, host_, &listener_));
    EXPECT_EQ(Marks(path), 0);
    EXPECT_FALSE(fs::exists(DataFolder() / "Login.XML"));
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Question: The database file '" + path.ToUtf8() +
                                                     "' already exists.  Would you like to overwrite it?",
                                                 std::string("Information: ") + kCreated}));
    EXPECT_EQ(host_.WaitCursorDepth(), 0);
    // The wait cursor was shown during the rebuild and balanced afterwards.
    EXPECT_GT(host_.WaitCursorShown(), 0);
}

TEST_F(LifecycleTest, OverwriteDeclinedKeepsEverything) {
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    MakeTicket(path, 1);
    WriteLoginXml();
    EXPECT_FALSE(CreateDatabase(path, host_, &listener_));
    EXPECT_EQ(Marks(path), 1);
    EXPECT_TRUE(fs::exists(DataFolder() / "Login.XML"));
    EXPECT_EQ(listener_.calls, 0);
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(LifecycleTest, FailedCreationLeavesNoFileAndTheOldDatabaseAlone) {
    // a folder that does not exist
    EXPECT_FALSE(CreateDatabase(PathIn(dir_, "missing/dm.db"), host_, &listener_));
    // A failed creation makes no folders on the way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string("Error: ") + kCreateFailed});

    // the new file cannot be built beside the old one: the old one stays as it was
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    MakeTicket(path, 3);
    WriteLoginXml();
    // A directory with content at dm.db.new stops the new file from being built beside the old
    // one, so the old file keeps its single mark.
    fs::create_directories(dir_ / "dm.db.new" / "blocker");
    host_.QueueAnswer(MessageAnswer::Yes);
    EXPECT_FALSE(CreateDatabase(path, host_, &listener_));
    EXPECT_EQ(Marks(path), 1);
    EXPECT_TRUE(fs::exists(DataFolder() / "Login.XML"));
    EXPECT_EQ(Texts().back(), std::string("Error: ") + kCreateFailed);
    EXPECT_EQ(listener_.calls, 0);
}

TEST_F(LifecycleTest, NewDatabaseIgnoresALogLeftByTheFileItReplaces) {
    // a log holding committed rows of the old file, as a crash leaves it
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    {
        SQLite db;
        ASSERT_TRUE(db.Open(path));
        // With automatic checkpoints off, the inserted row stays in the log only.
        ASSERT_TRUE(db.Exec(u"PRAGMA wal_autocheckpoint=0; INSERT INTO deletes VALUES(1)"));
        // The log is copied while the writing connection is still open, because closing the last
        // connection can fold the log into the file and remove it.
        fs::copy_file(dir_ / "dm.db-wal", dir_ / "saved-wal");
    }
    fs::copy_file(dir_ / "saved-wal", dir_ / "dm.db-wal", fs::copy_options::overwrite_existing);
    // Reading back the row shows that a restored log is applied to its file.
    ASSERT_EQ(Marks(path), 1);
    // Marks' own open and close may have consumed the restored log, so a stale log is laid down
    // again before the replacement.
    fs::copy_file(dir_ / "saved-wal", dir_ / "dm.db-wal", fs::copy_options::overwrite_existing);
    host_.QueueAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(CreateDatabase(path, host_, nullptr));
    // The new database must not take in the rows of a log left by the file it replaced.
    EXPECT_EQ(Marks(path), 0);
}

TEST_F(LifecycleTest, CreateSchemaNeitherTakesAnEmptyPathNorHarmsAnExistingDatabase) {
    EXPECT_FALSE(CreateSchema(String()));
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    MakeTicket(path, 2);
    // An existing file is refused, and its mark stays.
    EXPECT_FALSE(CreateSchema(path));
    EXPECT_EQ(Marks(path), 1);
}

TEST_F(LifecycleTest, ReindexRunsOverMissingTables) {
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    ASSERT_TRUE(WriteConfiguredPath(path));
    EXPECT_TRUE(ReindexAndReport(host_));
    EXPECT_EQ(Texts().back(), "Information: Re-index operation successful.");
    {
        SQLite db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.Exec(u"DROP TABLE notes"));
    }
    // Reindex still succeeds after a table is dropped.
    EXPECT_TRUE(Reindex(host_));
    EXPECT_EQ(host_.WaitCursorDepth(), 0);
}

TEST_F(LifecycleTest, ReindexWithoutDatabaseReportsBoth) {
    EXPECT_FALSE(ReindexAndReport(host_));
    // A missing setting produces the location error first and then the general re-index error.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Error: Unable to get database location from registry!",
                                                 "Error: An error occurred while re-indexing the database!"}));
}

// An older database: 4 KiB pages, the write-ahead log, a few rows of each kind.
void MakeOldLayout(const String& path) {
    SQLite db;
    ASSERT_TRUE(db.Open(path));
    // SQLite applies page_size only before the first table is created, so it must come first to
    // give the old 4 KiB layout.
    ASSERT_TRUE(db.Exec(u"PRAGMA page_size = 4096"));
    ASSERT_TRUE(db.Exec(u"PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(CreateTables(db));
    ASSERT_TRUE(db.Exec(u"INSERT INTO tickets (ticketid, subject) VALUES (1, 'one'), (2, 'two');"
                        u"INSERT INTO ticketposts (ticketid, ticketpostid, contents) VALUES (2, 20, 'p');"
                        u"INSERT INTO replies VALUES (1, 'queued', '', '');"));
}

TEST_F(LifecycleTest, NewDatabasesUseLargePagesAndTheLog) {
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    SQLite db;
    ASSERT_TRUE(db.Open(path));
    EXPECT_EQ(QueryNumber(db, u"PRAGMA page_size"), kDatabasePageSize);
    EXPECT_EQ(QueryText(db, u"PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryText(db, u"PRAGMA encoding"), "UTF-8");
    // texts still read back as they were written, outside the basic plane too
    ASSERT_TRUE(db.Exec(u"INSERT INTO notes (ticketid, contents) VALUES (1, 'Gr\u00fc\u00dfe \U0001F600 \u4e2d')"));
    EXPECT_EQ(QueryText(db, u"SELECT contents FROM notes"), "Gr\u00fc\u00dfe \U0001F600 \u4e2d");
    EXPECT_FALSE(NeedsNewLayout(db));
    // A database made by CreateSchema already has the current layout, so LayOutDatabase leaves it
    // alone.
    EXPECT_EQ(LayOutDatabase(db), LayoutOutcome::Current);
}

// Whatever the umask lets through, the files of a database, SQLite's log and shared memory among
// them, are for their owner alone: they hold every ticket.
TEST_F(LifecycleTest, EveryFileOfANewDatabaseIsTheOwnersAlone) {
    struct PermissiveUmask {
        // umask(0) returns the previous mask, and the destructor restores it even when an
        // assertion returns early.
        mode_t before = ::umask(0);
        ~PermissiveUmask() { ::umask(before); }
    } permissive;
    const String path = PathIn(dir_, "dm.db");
    ASSERT_TRUE(CreateDatabase(path, host_, nullptr));
    SQLite db, side;
    ASSERT_TRUE(db.Open(path));
    // The write makes SQLite create the -wal and -shm files beside the database.
    ASSERT_TRUE(db.Exec(u"INSERT INTO deletes VALUES (1)"));
    ASSERT_TRUE(OpenSideFile(path, side));
    String error;
    // The side and search files are opened too, so their logs and shared memory are checked as
    // well.
    ASSERT_TRUE(AttachSearchFile(path, side, error)) << error.ToUtf8();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        names.push_back(entry.path().filename().string());
        // Every file must be exactly read and write for its owner, 0600, although the umask would
        // allow more.
        EXPECT_EQ(fs::status(entry.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dm.db", "dm.db-shm", "dm.db-wal", "dm.db.search", "dm.db.search-shm",
                                               "dm.db.search-wal", "dm.db.side", "dm.db.side-shm", "dm.db.side-wal"}));
}

TEST_F(LifecycleTest, ReindexRebuildsAnOlderLayoutOnceAndSaysSo) {
    const String path = PathIn(dir_, "dm.db");
    MakeOldLayout(path);
    ASSERT_TRUE(WriteConfiguredPath(path));
    std::int64_t generation = 0;
    {
        SQLite db;
        ASSERT_TRUE(db.Open(path));
        // The import generation is read before the rebuild so a change can be detected afterwards.
        generation = ReadImportGeneration(db);
    }
    EXPECT_TRUE(ReindexAndReport(host_));
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Information: The database was rebuilt with larger pages, which makes synchronising faster.",
                           "Information: Re-index operation successful."}));
    SQLite db;
    ASSERT_TRUE(db.Open(path));
    EXPECT_EQ(QueryNumber(db, u"PRAGMA page_size"), kDatabasePageSize);
    EXPECT_EQ(QueryText(db, u"PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryText(db, u"SELECT group_concat(subject) FROM tickets"), "one,two");
    EXPECT_EQ(QueryText(db, u"SELECT contents FROM replies"), "queued");
    // row ids may have moved, so whatever was derived from them must be rebuilt
    EXPECT_NE(ReadImportGeneration(db), generation);
    db.Close();

    EXPECT_TRUE(ReindexAndReport(host_));
    // A database already in the current layout gives only the success box.
    EXPECT_EQ(Texts().size(), 3u);  // the second time there is nothing to tell
}

TEST_F(LifecycleTest, AnOlderLayoutInUseElsewhereWaitsForAnotherTime) {
    const String path = PathIn(dir_, "dm.db");
    MakeOldLayout(path);
    SQLite other;
    ASSERT_TRUE(other.Open(path));
    ASSERT_EQ(QueryNumber(other, u"SELECT count(*) FROM tickets"), 2);  // holds the log open
    SQLite db;
    ASSERT_TRUE(db.Open(path));
    // While another connection has the old file open, the conversion reports Busy and changes
    // neither the page size nor the journal mode.
    EXPECT_EQ(LayOutDatabase(db), LayoutOutcome::Busy);
    EXPECT_EQ(QueryNumber(db, u"PRAGMA page_size"), 4096);
    EXPECT_EQ(QueryText(db, u"PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryNumber(other, u"SELECT count(*) FROM tickets"), 2);
    other.Close();
    // Once the other connection is closed, the same call converts the file.
    EXPECT_EQ(LayOutDatabase(db), LayoutOutcome::Converted);
}

}  // namespace
}  // namespace dvx::test
