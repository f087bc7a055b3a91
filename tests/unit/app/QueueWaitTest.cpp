// A change queued while another process holds the database: a synchronisation importing tickets
// is waited for past the busy timeout by an action that can say so, anything else only up to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ImportHold.h"
#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "app/QueueDatabase.h"
#include "app/QueueTexts.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using dvx::test::ImportHold;

// Short, so that a wait past it is seen without waiting SQLite's ten seconds.
constexpr std::chrono::milliseconds kOtherWriters = 200ms;

class QueueWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = DefaultDatabasePath();
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(WriteConfiguredPath(path));
    }

    int QueuedNotes() {
        dvx::SQLite reader;
        EXPECT_TRUE(reader.Open(path));
        dvx::SQLiteStatement count;
        EXPECT_EQ(reader.Prepare(u"SELECT count(*) FROM newnotes", count), 0);
        bool failed = false;
        return count.NextRow(failed) ? count.ColumnNumber(0) : -1;
    }

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
    dvx::String path;
};

TEST_F(QueueWaitTest, OnlyASynchronisationIsWaitedForPastTheBusyTimeoutAndOnlyBySomeoneListening) {
    struct Case {
        const char* name;
        ImportHold::Kind holder;
        bool listening;
        bool waitsItOut;
    } cases[] = {
        {"a synchronisation, told to a listener", ImportHold::Kind::Synchronisation, true, true},
        {"another writer", ImportHold::Kind::OtherWriter, true, false},
        {"a synchronisation, nobody listening", ImportHold::Kind::Synchronisation, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportHold hold(path.ToUtf8(), c.holder);
        ASSERT_TRUE(hold.Holding());
        QueueDatabase database(kOtherWriters);
        std::atomic<int> notices{0};
        if (c.listening) database.OnWaitForSync([&] { ++notices; });
        ASSERT_TRUE(database.Open(host));
        const tagNEWNOTE note{103, u"typed during the import", 0};
        std::atomic<bool> finished{false};
        bool queued = false;
        std::thread writer([&] {
            queued = QueueNote(database, note);
            finished = true;
        });
        if (c.waitsItOut) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (notices == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            EXPECT_EQ(notices, 1);
            // Several times what any other writer is given.
            std::this_thread::sleep_for(5 * kOtherWriters);
            EXPECT_FALSE(finished);
            EXPECT_TRUE(hold.Commit());
            writer.join();
            EXPECT_TRUE(queued);
        } else {
            writer.join();
            EXPECT_FALSE(queued);
            EXPECT_EQ(notices, 0);
            EXPECT_TRUE(hold.Commit());
            EXPECT_EQ(QueuedNotes(), 0);
            // Nothing is lost: the caller still holds what was typed, and it goes in now.
            EXPECT_TRUE(QueueNote(database, note));
        }
        EXPECT_EQ(notices, c.listening && c.waitsItOut ? 1 : 0) << "said once, and only for a synchronisation";
        EXPECT_EQ(QueuedNotes(), 1);
        ASSERT_TRUE(database.Connection().Exec(u"DELETE FROM newnotes"));
    }
}

// One action waits for other writers up to the time given in all, not once per statement.
TEST_F(QueueWaitTest, TheWaitForOtherWritersIsSharedByTheWholeAction) {
    ImportHold hold(path.ToUtf8(), ImportHold::Kind::OtherWriter);
    ASSERT_TRUE(hold.Holding());
    QueueDatabase database(kOtherWriters);
    database.OnWaitForSync([] {});
    ASSERT_TRUE(database.Open(host));
    const tagNEWNOTE note{103, u"note", 0};
    EXPECT_FALSE(QueueNote(database, note));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QueueNote(database, note));
    EXPECT_FALSE(QueueNote(database, note));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kOtherWriters) << "the time was spent already";
    EXPECT_TRUE(hold.Commit());
}

}  // namespace
}  // namespace DorvexMobile::test
