// dorvex reply while another process imports tickets into the database: it waits, says so once on
// a terminal, and ends queued when the import commits.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "ImportHold.h"
#include "Printers.h"
#include "TempDir.h"
#include "cli/Command.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace dvx::cli {
namespace {

using namespace std::chrono_literals;
using namespace DorvexMobile;
using dvx::test::ImportHold;

// Printed while the command waits; it is counted to check that it appears exactly once, or not at
// all.
constexpr const char* kWaiting = "Waiting for the synchronisation to finish writing the tickets...";

// Standard error as the command writes it from its thread and the test reads it from its own.
class SharedText : public std::streambuf {
public:
    // Copies under the lock, so the test never reads the text while the command thread appends to
    // it.
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    // No put area is ever set, so every single-character write lands here. End-of-file is ignored,
    // and not_eof is returned so the stream never sees a failure.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mutex_);
            text_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    // Writes of several characters arrive here and are appended under one lock; returning n
    // reports them all as written.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The search resumes one past each hit, so overlapping matches are counted too.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class QueueWaitTest : public ::testing::Test {
protected:
    // Each test gets a database at the default path, configured in the settings, holding ticket
    // 103 ('ABC-103') for the reply to target. `db` stays open so the test can read the results.
    void SetUp() override {
        path = DefaultDatabasePath();
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(WriteConfiguredPath(path));
        ASSERT_TRUE(db.Open(path));
        ASSERT_TRUE(db.Exec(u"INSERT INTO tickets (ticketid, ticketdisplayid, subject) VALUES (103, 'ABC-103', 'Printer')"));
    }

    std::string QueuedReply() {
        dvx::SQLiteStatement row;
        EXPECT_EQ(db.Prepare(u"SELECT contents FROM replies WHERE ticketid=103", row), 0);
        bool failed = false;
        return row.NextRow(failed) ? String(row.ColumnText(0)).ToUtf8() : "<none>";
    }

    test::IsolatedProfile profile;
    String path;
    SQLite db;
};

// The waiting line is expected only when standard error is a terminal and --quiet was not given.
TEST_F(QueueWaitTest, AReplyWaitsForTheImportAndSaysSoOnceOnATerminal) {
    struct Case {
        const char* name;
        bool errIsTerminal;
        bool quiet;
        bool says;
    } cases[] = {
        {"terminal", true, false, true},
        {"terminal, --quiet", true, true, false},
        {"no terminal", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hold for each case keeps the database held the way a synchronising import holds
        // it, until Commit.
        ImportHold import(path.ToUtf8(), ImportHold::Kind::Synchronisation);
        ASSERT_TRUE(import.Holding());
        std::istringstream in;
        std::ostringstream out;
        SharedText errText;
        std::ostream err(&errText);
        Terminal terminal(in, out, err, false, false, c.errIsTerminal);
        std::vector<std::string> words{"reply", "ABC-103", "--text", "typed during the import"};
        // --quiet goes before the command, where the global options stand.
        if (c.quiet) words.insert(words.begin(), "--quiet");
        int status = -1;
        // The command runs on its own thread because it blocks until the import commits; `status`
        // is read only after the join.
        std::thread dorvex([&] { status = RunDorvex(words, terminal); });
        if (c.says) {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            // Polls for up to 20 seconds for the waiting line; while that line shows, the reply
            // must not be in the table yet.
            while (Count(errText.Text(), kWaiting) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            EXPECT_EQ(QueuedReply(), "<none>") << "still waiting";
        } else {
            // Time to meet the lock; with nothing to watch for, whether it did is not asserted.
            std::this_thread::sleep_for(300ms);
        }
        // Committing releases the database, so the waiting command can store the reply and return
        // 0.
        EXPECT_TRUE(import.Commit());
        dorvex.join();
        EXPECT_EQ(status, 0) << errText.Text();
        EXPECT_EQ(QueuedReply(), "typed during the import");
        EXPECT_EQ(Count(errText.Text(), kWaiting), c.says ? 1u : 0u) << errText.Text();
        // Removes the reply, so the next case's QueuedReply reads only its own.
        ASSERT_TRUE(db.Exec(u"DELETE FROM replies"));
    }
}

}  // namespace
}  // namespace dvx::cli
