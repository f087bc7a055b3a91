/*
 * Forks a child that writes to a fresh database without pause and kills it with SIGKILL in the
 * middle of its work, then checks what the file kept. In each loop the child queues one reply,
 * reports that reply's id through a pipe only after StoreChange returned, and then replaces
 * ticketposts with kTicketsPerImport rows in one transaction. The parent reads reports until round
 * * 2 ids have arrived or 30 seconds pass, kills the child and drains the pipe. It then checks the
 * file's integrity, that every reported id has a row in replies, and that ticketposts holds either
 * no rows or a whole import.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/SQLScheduler.h"
#include "store/SQLiteTransaction.h"
#include "store/SqlText.h"
#include "store/TicketQueries.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// A large import keeps the child inside an open transaction for longer, so a kill is likely to
// interrupt one.
constexpr int kTicketsPerImport = 4000;

// The child: queues changes one by one, reporting each id once its commit returned, and
// in between replaces the tickets in large transactions, until it is killed.
[[noreturn]] void RunChild(const String& path, int reportFd) {
    SQLite db;
    // The exit codes 2 to 6 name the step that failed, and the parent prints them through
    // WEXITSTATUS; _exit also skips the forked copy's atexit handlers.
    if (!db.Open(path)) _exit(2);
    const std::u16string body(500, u'x');
    for (std::int32_t id = 1;; ++id) {
        tagREPLY reply;
        reply.ticketid = id;
        reply.contents = u"don't lose me";
        if (!StoreChange(reply, db)) _exit(3);
        // The id is reported only after its commit returned, so every id the parent hears must be
        // found in replies; four bytes is below PIPE_BUF, so each write is atomic.
        if (write(reportFd, &id, sizeof id) != sizeof id) _exit(4);
        // The import starts after the report, so a kill can land between the two or in the middle
        // of the import.
        SQLiteTransaction transaction(db);
        if (!transaction.Active() || !ClearDownloadedTables(db)) _exit(5);
        SQLScheduler scheduler(db);
        for (int t = 1; t <= kTicketsPerImport; ++t) {
            scheduler.AddRow(TABLE_TICKETPOSTS,
                             {SQLValue::Integer(id), SQLValue::Integer(t), SQLValue::Integer(0), SQLValue::Text(u"d"),
                              SQLValue::Text(u"n"), SQLValue::Text(u"e"), SQLValue::Integer(0), SQLValue::Integer(0),
                              SQLValue::Integer(0), SQLValue::Integer(0), SQLValue::Integer(0), SQLValue::Integer(0),
                              SQLValue::Integer(0), SQLValue::Text(body)});
        }
        if (scheduler.Failed() || !transaction.Commit()) _exit(6);
    }
}

// Reads the ids the child reported until at least `wanted` arrived; false at the deadline.
bool ReadReports(int fd, std::set<std::int32_t>& ids, std::size_t wanted) {
    // The deadline covers the whole wait, not each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ids.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll loops back to the deadline check.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::int32_t id = 0;
        // A short read or EOF, for example after the child died, ends the wait with false.
        if (read(fd, &id, sizeof id) != sizeof id) return false;
        ids.insert(id);
    }
    return true;
}

TEST(CrashSafetyTest, KilledInTheMiddleOfALargeWriteKeepsEveryCommittedChange) {
    // each round kills the child at a different point of its work
    for (std::size_t round = 1; round <= 4; ++round) {
        TempDir dir;
        const String path = PathIn(dir, "dm.db");
        ASSERT_TRUE(CreateSchema(path));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            // RunChild never returns, so the child never runs the parent's checks.
            RunChild(path, fds[1]);
        }
        // The parent closes its write end so that, once the child is dead, the drain loop below
        // hits EOF instead of blocking.
        close(fds[1]);
        std::set<std::int32_t> reported;
        // Round 1 waits for 2 reports and round 4 for 8, so the kill comes later in each round.
        const bool heard = ReadReports(fds[0], reported, round * 2);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // anything written before the kill landed counts too
        std::int32_t id = 0;
        while (read(fds[0], &id, sizeof id) == sizeof id) reported.insert(id);
        close(fds[0]);
        ASSERT_TRUE(heard) << "round " << round << ", child status " << status;
        // The assertions come after the descriptors are closed, so a failing round leaks nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);

        SQLite db;
        ASSERT_TRUE(db.Open(path)) << SqlErrorText(db).ToUtf8();
        EXPECT_EQ(QueryText(db, u"PRAGMA integrity_check"), "ok");
        std::set<std::int32_t> stored;
        SQLiteStatement replies;
        ASSERT_EQ(db.Prepare(u"SELECT ticketid FROM replies", replies), 0);
        bool failed = false;
        while (replies.Step(failed)) stored.insert(replies.ColumnNumber(0));
        EXPECT_FALSE(failed);
        // A stored id may be missing from reported when it committed but died before its report;
        // only the reverse counts as a loss.
        for (std::int32_t committed : reported) EXPECT_TRUE(stored.count(committed)) << "lost change " << committed;
        const std::int64_t posts = QueryNumber(db, u"SELECT count(*) FROM ticketposts");
        EXPECT_TRUE(posts == 0 || posts == kTicketsPerImport) << "a download half kept: " << posts;
    }
}

}  // namespace
}  // namespace dvx::test
