/*
 * Tests the full-text ticket search, whose index lives in a search file next to the main database
 * and the side file. BuildMatchExpression turns typed words into quoted terms. SearchTickets
 * brings the index up to date, rebuilding it when it is stale or damaged, then queries and ranks
 * it. EnsureSearchIndex updates the index entry by entry or writes it anew; RebuildSearchIndex
 * always writes it anew. SearchTest fills the database as a download would and bumps the import
 * generation, which makes the index stale. Threaded tests hold a rebuild half way to check
 * locking, and layout tests compare answers with an index that keeps its own texts.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "store/PropertyChange.h"
#include "store/SQLiteTransaction.h"
#include "store/SearchFile.h"
#include "store/SearchIndex.h"
#include "store/SearchTexts.h"
#include "store/SeenMarks.h"
#include "store/SideFile.h"

namespace DorvexMobile::test {
namespace {

using dvx::String;

// Every word or phrase becomes a quoted term, so FTS5 keywords, column filters and brackets are
// searched as plain text. A star right after a word or phrase stays outside the quotes as a prefix
// marker. A stray quote splits a word or closes an open phrase. Input with nothing left to search
// gives an empty expression.
TEST(MatchExpression, UserWordsNeverActAsOperators) {
    const struct {
        const char* words;
        const char* expression;
    } cases[] = {
        {"vpn", "\"vpn\""},
        {"  vpn   drops ", "\"vpn\" \"drops\""},
        {"\"deja vu\" again", "\"deja vu\" \"again\""},
        {"conn*", "\"conn\"*"},
        {"\"vpn dro*\"", "\"vpn dro\"*"},
        {"\"vpn dro\"*", "\"vpn dro\"*"},
        {"NOT vpn OR printer", "\"NOT\" \"vpn\" \"OR\" \"printer\""},
        {"subject:vpn (x)", "\"subject:vpn\" \"(x)\""},
        {"a\"b", "\"a\" \"b\""},
        {"\"unclosed phrase", "\"unclosed phrase\""},
        {"- * ** \"\" \"-\"", ""},
        {"Déjà", "\"Déjà\""},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildMatchExpression(c.words), c.expression) << c.words;
}

// One ticket as Download writes it. The pointers must stay valid until Download returns, which is
// why DownloadDesk keeps its strings in a deque.
struct TicketRow {
    int id;
    const char* displayid;
    const char* subject;
    const char* fullname;
    const char* email;
    std::int64_t lastactivity;
};

// A database with a few tickets, posts and notes; every change goes in as a download would,
// with a new import generation.
class SearchTest : public dvx::test::StoreTest {
protected:
    // Four tickets, three posts and a note put words only in bodies and give accented names for
    // the folding tests. side_ is opened on the side file for path_ after the download, and
    // SearchTickets takes it together with db_.
    void SetUp() override {
        StoreTest::SetUp();
        Download({{1, "AAA-1001", "VPN drops every ten minutes", "Jane Müller", "jane@example.com", 1000},
                  {2, "AAA-1002", "Printer jam on third floor", "Bob Stone", "bob@example.org", 1000},
                  {3, "AAA-1003", "Déjà vu in the billing run", "Ana Núñez", "ana@example.net", 1000},
                  {4, "AAA-1004", "Question about invoices", "Li Wei", "li@example.com", 1000}},
                 {{2, "The VPN client is not the problem here, the printer is."},
                  {4, "Our connection keeps failing, cafe wifi"},
                  {4, "Second post mentions Café Zürich"}},
                 {{1, "Called the customer about the dropped tunnel"}});
        ASSERT_TRUE(OpenSideFile(path_, side_));
    }

    // Replaces tickets, posts and notes and bumps the import generation in one transaction, so the
    // new data and the new generation become visible together. A failed ASSERT returns before
    // Commit, and the transaction's scope end rolls everything back.
    void Download(const std::vector<TicketRow>& tickets, const std::vector<std::pair<int, const char*>>& posts,
                  const std::vector<std::pair<int, const char*>>& notes) {
        dvx::SQLiteTransaction transaction(db_);
        ASSERT_TRUE(transaction.Active());
        ASSERT_TRUE(db_.Exec(u"DELETE FROM tickets; DELETE FROM ticketposts; DELETE FROM notes"));
        for (const TicketRow& t : tickets) {
            dvx::SQLiteStatement insert;
            ASSERT_EQ(db_.Prepare(u"INSERT INTO tickets(ticketid, ticketdisplayid, subject, fullname, email, "
                                  u"lastreplier, lastactivity) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                  insert),
                      0);
            insert.BindInt(1, t.id);
            insert.BindUtf8(2, t.displayid);
            insert.BindUtf8(3, t.subject);
            insert.BindUtf8(4, t.fullname);
            insert.BindUtf8(5, t.email);
            insert.BindUtf8(6, "Support Staff");
            insert.BindInt(7, t.lastactivity);
            bool done = false;
            // An INSERT yields no row; done stays false unless the insert failed.
            insert.Step(done);
            ASSERT_FALSE(done);
        }
        InsertTexts(u"INSERT INTO ticketposts(ticketid, ticketpostid, fullname, email, contents) "
                    u"VALUES (?, ?, 'Poster', 'poster@example.com', ?)",
                    posts);
        InsertTexts(u"INSERT INTO notes(ticketid, ticketnoteid, fullname, contents) VALUES (?, ?, 'Note Taker', ?)",
                    notes);
        // The bumped generation must be positive.
        ASSERT_GT(BumpImportGeneration(db_), 0);
        ASSERT_TRUE(transaction.Commit());
    }

    // Rows of (ticket, own id from 1 up, text), one statement each.
    void InsertTexts(const char16_t* sql, const std::vector<std::pair<int, const char*>>& texts) {
        int id = 1;
        for (const auto& [ticket, text] : texts) {
            dvx::SQLiteStatement insert;
            ASSERT_EQ(db_.Prepare(sql, insert), 0);
            insert.BindInt(1, ticket);
            insert.BindInt(2, id++);
            insert.BindUtf8(3, text);
            bool done = false;
            insert.Step(done);
        }
    }

    // Runs one search and reduces the hits to display ids in rank order. rebuilds_ is zeroed first
    // and counts progress reports, so after the call it is positive only if this search rebuilt
    // the index.
    std::vector<std::string> Search(const std::string& words, int limit = 50) {
        std::vector<SearchHit> hits;
        String error;
        rebuilds_ = 0;
        EXPECT_TRUE(SearchTickets(db_, side_, words, limit, SearchMarkers{}, [this](int, int) { ++rebuilds_; }, hits,
                                  error))
            << words << ": " << error.ToUtf8();
        std::vector<std::string> ids;
        for (const SearchHit& hit : hits) ids.push_back(hit.displayid.ToUtf8());
        return ids;
    }

    // A connection of the search file's own, as another program would reach it; opened anew, as
    // the file may have been replaced.
    dvx::SQLite& SearchFile() {
        EXPECT_TRUE(search_.Open(SearchFilePath(path_)));
        return search_;
    }

    using Ids = std::vector<std::string>;
    dvx::SQLite side_;
    dvx::SQLite search_;
    int rebuilds_ = 0;
};

// Accents and case are folded on both the stored text and the typed words, so "deja" and "DÉJÀ"
// reach the same subject. "vpn" finds ticket 1 by its subject and ticket 2 by its post.
TEST_F(SearchTest, CaseAndAccentsAreFoldedBothWays) {
    const struct {
        const char* words;
        Ids found;
    } cases[] = {
        {"deja vu", {"AAA-1003"}},
        {"DÉJÀ", {"AAA-1003"}},
        {"muller", {"AAA-1001"}},
        {"MÜLLER", {"AAA-1001"}},
        {"nunez", {"AAA-1003"}},
        {"zurich", {"AAA-1004"}},
        {"café", {"AAA-1004"}},
        {"vpn", {"AAA-1001", "AAA-1002"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Search(c.words), c.found) << c.words;
}

// All words must match, but each may match in a different field of the same ticket.
TEST_F(SearchTest, EveryFieldOfATicketIsSearched) {
    const struct {
        const char* words;
        Ids found;
    } cases[] = {
        {"AAA-1002", {"AAA-1002"}},          // display id
        {"bob@example.org", {"AAA-1002"}},   // the ticket's e-mail address
        {"stone", {"AAA-1002"}},             // the creator
        {"tunnel", {"AAA-1001"}},            // a note
        {"\"note taker\"", {"AAA-1001"}},    // a note's author
        {"invoices wifi", {"AAA-1004"}},     // subject and post together
        {"invoices printer", {}},            // every word must match
    };
    for (const auto& c : cases) EXPECT_EQ(Search(c.words), c.found) << c.words;
}

// A phrase matches only in its own word order, and a bare word matches only as a whole token
// ("conn" misses "connection"). A star widens only the word it follows, including the last word of
// a phrase.
TEST_F(SearchTest, PhrasesKeepTheirOrderAndPrefixesNeedTheStar) {
    const struct {
        const char* words;
        Ids found;
    } cases[] = {
        {"\"vpn drops\"", {"AAA-1001"}},
        {"\"drops vpn\"", {}},
        {"conn", {}},
        {"conn*", {"AAA-1004"}},
        {"\"cafe wi*\"", {"AAA-1004"}},
        {"inv*", {"AAA-1004"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Search(c.words), c.found) << c.words;
}

// Whatever is typed, the index gets an expression it accepts: a syntax error would look like a
// damaged index and cost a rebuild.
TEST_F(SearchTest, NoTypedTextIsASyntaxErrorForTheIndex) {
    // This first search makes the index current, so any rebuild counted in the loop comes from the
    // typed text.
    ASSERT_FALSE(Search("vpn").empty());
    for (const char* words : {"\"", "a\"b\"c", "NEAR(vpn drops)", "subject:vpn", "^vpn", "-vpn", "vpn+drops", "'",
                              "(", ")", "*vpn", "vpn**", "\"\"*", "AND", "OR NOT", "{subject}: vpn", "vpn \" *",
                              "\xf0\x9f\x98\x80 emoji", "\xff\xfe broken utf-8", "x\"\"\"y"}) {
        std::vector<SearchHit> hits;
        String error;
        rebuilds_ = 0;
        // Each text must either search or be refused as empty, with no rebuild; an error from the
        // index would otherwise be taken for damage.
        const bool ok = SearchTickets(db_, side_, words, 10, SearchMarkers{}, [this](int, int) { ++rebuilds_; }, hits,
                                      error);
        EXPECT_TRUE(ok || error == u"There is nothing to search for.") << words << ": " << error.ToUtf8();
        EXPECT_EQ(rebuilds_, 0) << words;
    }
}

TEST_F(SearchTest, ASubjectHitRanksAboveABodyHitAndLimitCuts) {
    // Ticket 2 mentions "printer" in its subject and its post; ticket 1 gets many body mentions.
    Download({{1, "AAA-1001", "Keyboard", "A", "a@x", 1}, {2, "AAA-1002", "Printer", "B", "b@x", 1}},
             {{1, "printer printer printer printer, the printer again"}}, {});
    // The subject outweighs the body, so ticket 2's single subject mention ranks above five
    // mentions in ticket 1's post. A limit of 1 keeps only the top hit.
    EXPECT_EQ(Search("printer"), (Ids{"AAA-1002", "AAA-1001"}));
    EXPECT_EQ(Search("printer", 1), (Ids{"AAA-1002"}));
}

TEST_F(SearchTest, TheSnippetMarksTheMatchAndTheSubjectComesFromTheDatabase) {
    std::vector<SearchHit> hits;
    String error;
    // The markers wrap each matched word in the snippet, and a null progress callback is accepted.
    // The subject is taken from the tickets table.
    ASSERT_TRUE(SearchTickets(db_, side_, "tunnel", 10, SearchMarkers{"<b>", "</b>"}, nullptr, hits, error));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].ticketid, 1);
    EXPECT_EQ(hits[0].subject.ToUtf8(), "VPN drops every ten minutes");
    EXPECT_NE(hits[0].snippet.ToUtf8().find("dropped <b>tunnel</b>"), std::string::npos) << hits[0].snippet.ToUtf8();
    // Text made only of operators leaves nothing to search, so the call returns false.
    EXPECT_FALSE(SearchTickets(db_, side_, " * - ", 10, SearchMarkers{}, nullptr, hits, error));
}

// SetUp's download left the index stale, so the first search builds it and the second uses it as
// it is. Another download bumps the generation, the index stops being current, and the next search
// rebuilds it.
TEST_F(SearchTest, ADownloadMakesTheIndexStaleAndTheNextSearchRebuildsIt) {
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
    EXPECT_GT(rebuilds_, 0);
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
    EXPECT_EQ(rebuilds_, 0) << "a current index is used as it is";

    Download({{2, "AAA-1002", "Printer jam", "Bob Stone", "bob@example.org", 1}}, {{2, "VPN is fine"}}, {});
    EXPECT_FALSE(IsSearchIndexCurrent(db_, side_));
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1002"}));
    EXPECT_GT(rebuilds_, 0);
}

// A download's changes reach the index entry by entry; what it then answers is what an index
// written anew answers, whatever changed.
TEST_F(SearchTest, AnIndexBroughtUpToDateAnswersAsOneWrittenAnew) {
    // Each download is applied to an index already current for the one before, so
    // EnsureSearchIndex brings it up to date. Its answers to every query are then compared with
    // the answers after RebuildSearchIndex writes it anew.
    const std::vector<TicketRow> base = {
        {1, "AAA-1001", "VPN drops every ten minutes", "Jane Müller", "jane@example.com", 1000},
        {2, "AAA-1002", "Printer jam on third floor", "Bob Stone", "bob@example.org", 1000},
        {3, "AAA-1003", "Déjà vu in the billing run", "Ana Núñez", "ana@example.net", 1000}};
    using Texts = std::vector<std::pair<int, const char*>>;
    const struct {
        const char* what;
        std::vector<TicketRow> tickets;
        Texts posts, notes;
    } downloads[] = {
        {"as before", base, {{2, "toner everywhere"}}, {{1, "tunnel"}}},
        {"a subject changed",
         {base[0], {2, "AAA-1002", "Scanner jam on third floor", "Bob Stone", "bob@example.org", 1}, base[2]},
         {{2, "toner everywhere"}}, {{1, "tunnel"}}},
        {"a post's text changed", base, {{2, "ink everywhere"}}, {{1, "tunnel"}}},
        {"a note added", base, {{2, "ink everywhere"}}, {{1, "tunnel"}, {3, "refund approved"}}},
        {"a ticket gone", {base[0], base[2]}, {}, {{3, "refund approved"}}},
        {"a ticket new",
         {base[0], base[2], {9, "AAA-1009", "Toner smell", "Kim Lee", "kim@example.com", 5}},
         {{9, "printer toner"}}, {}},
        {"a person renamed",
         {{1, "AAA-1001", "VPN drops every ten minutes", "Jane Smith", "jane@example.com", 1000}, base[2]}, {}, {}},
    };
    // The queries cover every word the downloads add or remove: old and new subjects, post and
    // note texts, renamed people and the new ticket.
    const char* queries[] = {"vpn", "jam", "scanner", "toner", "ink", "tunnel", "refund", "müller", "smith", "kim",
                             "deja", "printer"};
    const auto answers = [&] {
        std::vector<Ids> all;
        for (const char* q : queries) all.push_back(Search(q));
        return all;
    };
    ASSERT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));  // an index of the set-up's desk
    // A failure is reported with the label of the download that caused it.
    for (const auto& d : downloads) {
        Download(d.tickets, d.posts, d.notes);
        String error;
        ASSERT_TRUE(EnsureSearchIndex(db_, side_, nullptr, nullptr, error)) << d.what << ": " << error.ToUtf8();
        const std::vector<Ids> updated = answers();
        ASSERT_TRUE(RebuildSearchIndex(db_, side_, nullptr, error)) << error.ToUtf8();
        EXPECT_EQ(updated, answers()) << d.what;
    }
}

// Whatever the side file claims, a ticket the database no longer holds is never returned.
TEST_F(SearchTest, AnIndexThatDisagreesWithTheDatabaseIsRebuiltNotTrusted) {
    ASSERT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
    // Removed behind the index's back: the generation still matches.
    ASSERT_TRUE(db_.Exec(u"DELETE FROM tickets WHERE ticketid = 1"));
    // The missing ticket is noticed during the search, which rebuilds rather than return it, so
    // only AAA-1002 remains.
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1002"}));
    EXPECT_GT(rebuilds_, 0);
}

// Each case damages a good index: the whole search file replaced with bytes that are no database,
// its data blocks overwritten, or its table dropped. The next search must rebuild and answer as
// before, and "printer" checks the rebuilt index with a second word.
TEST_F(SearchTest, ADamagedIndexIsRebuilt) {
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"garbage file",
         [this] {
             // side_ is closed before the file is overwritten and opened again afterwards, so the
             // damaged file is met through a new connection.
             side_.Close();
             std::ofstream(SearchFilePath(path_).ToUtf8(), std::ios::binary | std::ios::trunc) << std::string(9000, 'x');
             ASSERT_TRUE(OpenSideFile(path_, side_));
         }},
        {"index blocks overwritten",
         [this] { ASSERT_TRUE(SearchFile().Exec(u"UPDATE search_index_data SET block = x'ffffffffffff'")); }},
        {"index table dropped", [this] { ASSERT_TRUE(SearchFile().Exec(u"DROP TABLE search_index")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
        c.damage();
        EXPECT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
        EXPECT_GT(rebuilds_, 0);
        EXPECT_EQ(Search("printer"), (Ids{"AAA-1002"}));
    }
}

// Two programs rebuilding at once: one writes, the other finds it current, neither fails.
TEST_F(SearchTest, TwoConnectionsRebuildingAtOnceBothSucceed) {
    bool ok[2] = {false, false};
    std::vector<std::thread> threads;
    for (bool& result : ok) {
        threads.emplace_back([this, &result] {
            // Each thread opens its own pair of connections to the same files, so the two
            // EnsureSearchIndex calls compete for the search file's locks.
            dvx::SQLite database, side;
            String error;
            result = database.Open(path_) && OpenSideFile(path_, side) &&
                     EnsureSearchIndex(database, side, nullptr, nullptr, error);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
    EXPECT_TRUE(IsSearchIndexCurrent(db_, side_));
}

// A rebuild on a thread of its own with its own connections, held in its progress callback (with
// the search file's write lock) from its first report until released.
class HeldRebuild {
public:
    // When always is true, the thread calls RebuildSearchIndex; otherwise it calls
    // EnsureSearchIndex and reads its report of whether it rebuilt. ok_ is true only if the call
    // succeeded and the index was written.
    HeldRebuild(const String& path, bool always) {
        thread_ = std::thread([this, path, always] {
            dvx::SQLite database, side;
            String error;
            // The first progress report sets held_, wakes the waiters and blocks until Release or
            // kDeadline; later reports return at once, so the rebuild is held only once. wait_for
            // releases the mutex while waiting, so Release can get in.
            const IndexProgress hold = [this](int, int) {
                std::unique_lock lock(mutex_);
                if (held_) return;
                held_ = true;
                changed_.notify_all();
                changed_.wait_for(lock, kDeadline, [this] { return released_; });
            };
            bool rebuilt = always;
            const bool ok = database.Open(path) && OpenSideFile(path, side) &&
                            (always ? RebuildSearchIndex(database, side, hold, error)
                                    : EnsureSearchIndex(database, side, hold, &rebuilt, error));
            std::lock_guard lock(mutex_);
            ok_ = ok && rebuilt;
            finished_ = true;
            changed_.notify_all();
        });
    }
    // Releasing before the join means a test that ends early through a failed ASSERT does not
    // leave the thread blocked until the deadline.
    ~HeldRebuild() {
        Release();
        thread_.join();
    }
    // True once the rebuild is held half way.
    bool WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        // Waiting for held_ or finished_ makes a rebuild that ends without reporting progress
        // return false at once instead of after the deadline.
        return changed_.wait_for(lock, kDeadline, [this] { return held_ || finished_; }) && held_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // True when it finished and rebuilt the index.
    bool Finished() {
        std::unique_lock lock(mutex_);
        // The rebuild must also have succeeded and rewritten the index.
        return changed_.wait_for(lock, kDeadline, [this] { return finished_; }) && ok_;
    }

    // Every wait is bounded, so a hang fails the test rather than stopping the whole run.
    static constexpr std::chrono::seconds kDeadline{30};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // All four flags are read and written only under mutex_, and each change is signalled through
    // changed_.
    bool held_ = false, released_ = false, finished_ = false, ok_ = false;
    std::thread thread_;
};

// Enough tickets that a rebuild reports its progress before its end.
class LargeDeskTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        DownloadDesk("VPN", 7);
    }
    // 600 tickets "about" one subject, one of them with a post about the printer.
    void DownloadDesk(const std::string& about, int printerTicket) {
        std::deque<std::string> texts;  // the rows point into it
        std::vector<TicketRow> tickets;
        for (int id = 1; id <= 600; ++id) {
            // emplace_back on a deque keeps earlier elements in place, so the c_str pointers
            // stored in the rows stay valid; a vector could move them.
            const char* displayid = texts.emplace_back("BBB-" + std::to_string(id)).c_str();
            const char* subject = texts.emplace_back("Ticket " + std::to_string(id) + " about the " + about).c_str();
            tickets.push_back({id, displayid, subject, "Jane", "jane@example.com", 1000});
        }
        // Each subject contains the about text, so a download with a new about changes all 600
        // entries.
        Download(tickets, {{printerTicket, "the printer again"}}, {});
    }
};

// When most of the desk changed, the index is written anew rather than entry by entry; it
// answers the same.
TEST_F(LargeDeskTest, ADownloadChangingMostTicketsWritesTheIndexAnew) {
    // The second desk replaces every subject and moves the printer post from ticket 7 to ticket 8.
    // No old word may remain in the answers, and all 600 tickets must match the new word.
    ASSERT_EQ(Search("printer"), Ids{"BBB-7"});
    DownloadDesk("proxy", 8);
    EXPECT_EQ(Search("printer"), Ids{"BBB-8"});
    EXPECT_EQ(Search("proxy", 1000).size(), 600u);
    EXPECT_TRUE(Search("vpn").empty());
}

// The side file's writers never wait for a rebuild: a property change (which forgets the ticket's
// digest there) and a seen mark complete while a rebuild is held half way, and a search meanwhile
// reads the index as it was.
TEST_F(LargeDeskTest, SideFileWritersAndSearchesGoOnWhileARebuildHoldsItsLock) {
    // A connection that searched, so that it has the search file attached.
    ASSERT_EQ(Search("printer"), Ids{"BBB-7"});
    HeldRebuild rebuild(path_, true);
    ASSERT_TRUE(rebuild.WaitUntilHeld());

    // The property change is made while the rebuild holds its lock, before the busy timeout is cut
    // to zero.
    ASSERT_TRUE(ApplyPropertyChange(tagPROPCHANGE{7, 3, PROPERTY_STATUS}, db_));
    // Not even a moment's wait is allowed from here.
    sqlite3_busy_timeout(side_.Handle(), 0);
    SeenMarks marks;
    EXPECT_TRUE(marks.Load(db_, side_)) << "takes the marks' baseline";
    EXPECT_TRUE(SeenMarks::MarkSeen(side_, 7, 1000));
    EXPECT_EQ(Search("printer"), Ids{"BBB-7"});
    EXPECT_EQ(rebuilds_, 0) << "the index was current; the search must not wait for the rebuild";

    rebuild.Release();
    EXPECT_TRUE(rebuild.Finished());
    // The property change was stored in propchanges once the rebuild ended.
    EXPECT_EQ(dvx::test::CountRows(db_, u"propchanges"), 1);
}

// A second rebuild waits for the first, past any number of its connection's waits for locks, then
// finds the index current and does nothing.
TEST_F(LargeDeskTest, ASecondRebuildWaitsForTheFirstAndDoesNoWork) {
    HeldRebuild first(path_, false);
    ASSERT_TRUE(first.WaitUntilHeld());

    // Shared by the busy handler and the second thread: count is how many times the side
    // connection met the lock, and returned says whether EnsureSearchIndex has come back.
    struct Waits {
        std::mutex mutex;
        std::condition_variable met;
        int count = 0;
        bool returned = false;
    } waits;
    dvx::SQLite database, side;
    ASSERT_TRUE(database.Open(path_));
    ASSERT_TRUE(OpenSideFile(path_, side));
    // Each wait for the lock gives up at once, as a 10 s wait would on a desk that takes longer.
    sqlite3_busy_handler(
        side.Handle(),
        [](void* context, int) {
            auto& w = *static_cast<Waits*>(context);
            std::lock_guard lock(w.mutex);
            ++w.count;
            w.met.notify_all();
            return 0;
        },
        &waits);
    bool rebuilt = true, ok = false;
    int progressed = 0;
    String error;
    std::thread second([&] {
        ok = EnsureSearchIndex(database, side, [&](int, int) { ++progressed; }, &rebuilt, error);
        std::lock_guard lock(waits.mutex);
        waits.returned = true;
        waits.met.notify_all();
    });
    {
        std::unique_lock lock(waits.mutex);
        // Three failed waits while EnsureSearchIndex has not returned show that it goes on past
        // busy results rather than giving up.
        waits.met.wait_for(lock, HeldRebuild::kDeadline, [&] { return waits.count >= 3 || waits.returned; });
        EXPECT_GE(waits.count, 3);
        EXPECT_FALSE(waits.returned) << "returned while the first rebuild held the index";
    }
    first.Release();
    second.join();
    EXPECT_TRUE(first.Finished());
    EXPECT_TRUE(ok) << error.ToUtf8();
    // No rebuild and no progress report: the second call found the index the first one wrote
    // already current.
    EXPECT_FALSE(rebuilt);
    EXPECT_EQ(progressed, 0);
    EXPECT_TRUE(IsSearchIndexCurrent(db_, side_));
}

// What an earlier version left in the side file, even claiming the current generation, is dropped
// once and never answers a search; the side file's own data stays.
TEST_F(SearchTest, AnIndexLeftInTheSideFileIsDroppedOnce) {
    ASSERT_TRUE(SeenMarks::MarkSeen(side_, 1, 1000));
    String generation;
    // The state row holds the database's current generation, so the leftover index would look
    // current if it were read.
    generation.Format(u"INSERT INTO search_state VALUES (%d)", static_cast<int>(ReadImportGeneration(db_)));
    ASSERT_TRUE(side_.Exec(u"CREATE VIRTUAL TABLE search_index USING fts5(subject, displayid, names, emails, body)"));
    ASSERT_TRUE(side_.Exec(u"INSERT INTO search_index(rowid, subject) VALUES (2, 'leftover')"));
    ASSERT_TRUE(side_.Exec(u"CREATE TABLE search_state(generation INTEGER NOT NULL)"));
    ASSERT_TRUE(side_.Exec(generation));
    const auto searchTablesInSideFile = [this] {
        return dvx::test::QueryNumber(side_, u"SELECT count(*) FROM main.sqlite_schema WHERE name LIKE 'search%'");
    };
    ASSERT_GT(searchTablesInSideFile(), 0);

    // The leftover's word is not found. The search rebuilds and drops every table in the side file
    // whose name begins with "search", while seen_marks keeps its row.
    EXPECT_EQ(Search("leftover"), Ids{});
    EXPECT_GT(rebuilds_, 0);
    EXPECT_EQ(searchTablesInSideFile(), 0);
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
    EXPECT_EQ(dvx::test::QueryNumber(side_, u"SELECT lastactivity FROM seen_marks WHERE ticketid = 1"), 1000);
    EXPECT_TRUE(std::filesystem::exists(SearchFilePath(path_).ToUtf8()));
}

// The texts kept beside each entry come back byte for byte, whatever they hold; anything else
// read back in their place is refused, never taken for texts.
TEST(EntryTexts, ComeBackAsPackedAndDamageIsRefused) {
    // A text with an embedded zero byte and one of 70000 bytes, more than 16 bits can count, check
    // that every length is kept in full.
    const std::string zero("a\0b", 3);
    const std::string longText(70000, 'x');
    const std::array<std::string_view, kEntryTextCount> cases[] = {
        {"", "", "", "", ""},
        {"Déjà vu", "AAA-1", zero, "a@x b@y", longText},
    };
    for (const auto& texts : cases) {
        const std::string packed = PackEntryTexts(texts);
        ASSERT_FALSE(packed.empty());
        EntryTexts back;
        ASSERT_TRUE(UnpackEntryTexts(packed, back));
        for (int i = 0; i < kEntryTextCount; ++i) EXPECT_EQ(back[i], texts[i]) << i;
    }
    const std::string packed = PackEntryTexts(cases[1]);
    // The damaged inputs are: nothing, a 3-byte prefix, all but the last byte, a fixed byte
    // string, and the packed form with its first byte raised by one. Each must be refused.
    const std::string damaged[] = {"", packed.substr(0, 3), packed.substr(0, packed.size() - 1), "\xff\xff\xff\x7fxyz",
                                   std::string(1, static_cast<char>(packed[0] + 1)) + packed.substr(1)};
    for (const std::string& bytes : damaged) {
        EntryTexts back;
        EXPECT_FALSE(UnpackEntryTexts(bytes, back)) << bytes.size() << " bytes";
    }
}

// The index keeps no texts of its own: what a search answers (the order and every snippet's bytes)
// is what an index keeping them answers, after a rebuild and after updates that took entries out.
class LayoutTest : public SearchTest {
protected:
    struct Hit {
        std::int64_t ticketid;
        std::string snippet;
        bool operator==(const Hit& other) const { return ticketid == other.ticketid && snippet == other.snippet; }
    };

    // Uses the same limit of 3 and the same markers as AnswerKeepingTexts, so the two lists can be
    // compared as they are.
    std::vector<Hit> Answer(const std::string& words) {
        std::vector<SearchHit> hits;
        String error;
        EXPECT_TRUE(SearchTickets(db_, side_, words, 3, SearchMarkers{"<", ">"}, nullptr, hits, error))
            << error.ToUtf8();
        std::vector<Hit> answer;
        for (const SearchHit& hit : hits) answer.push_back({hit.ticketid, hit.snippet.ToUtf8()});
        return answer;
    }

    // The same query over a table of the earlier layout holding the texts the entries were made from.
    std::vector<Hit> AnswerKeepingTexts(const std::string& words) {
        sqlite3* kept = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &kept), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(kept, &sqlite3_close);
        // The reference index uses the unicode61 tokenizer with diacritics removed and bm25
        // weights given per column in column order.
        EXPECT_EQ(sqlite3_exec(kept,
                               "CREATE VIRTUAL TABLE search_index USING fts5(subject, displayid, names, emails, body, "
                               "tokenize = 'unicode61 remove_diacritics 2');"
                               "INSERT INTO search_index(search_index, rank) VALUES "
                               "('rank', 'bm25(10.0, 10.0, 4.0, 4.0, 1.0)')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(SearchFile().Handle(), "SELECT ticketid, texts FROM search_digest", -1, &read,
                                     nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(kept, "INSERT INTO search_index(rowid, subject, displayid, names, emails, body) "
                                           "VALUES (?, ?, ?, ?, ?, ?)",
                                     -1, &write, nullptr),
                  SQLITE_OK);
        // Each packed blob in search_digest is unpacked and inserted under the same rowid, so both
        // indexes hold the same entries.
        while (sqlite3_step(read) == SQLITE_ROW) {
            EntryTexts texts;
            EXPECT_TRUE(UnpackEntryTexts(std::string_view(static_cast<const char*>(sqlite3_column_blob(read, 1)),
                                                          static_cast<std::size_t>(sqlite3_column_bytes(read, 1))),
                                         texts));
            // The insert is reset before each new row so it can be stepped again; every binding is
            // then replaced.
            sqlite3_reset(write);
            sqlite3_bind_int64(write, 1, sqlite3_column_int64(read, 0));
            for (int i = 0; i < kEntryTextCount; ++i)
                sqlite3_bind_text(write, i + 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        sqlite3_stmt* query = nullptr;
        // snippet with column -1 picks the best-matching column, cuts it to 12 tokens and marks
        // the cuts with "...".
        EXPECT_EQ(sqlite3_prepare_v2(kept,
                                     "SELECT rowid, snippet(search_index, -1, '<', '>', '...', 12) FROM search_index "
                                     "WHERE search_index MATCH ? ORDER BY rank LIMIT 3",
                                     -1, &query, nullptr),
                  SQLITE_OK);
        const std::string expression = BuildMatchExpression(words);
        sqlite3_bind_text(query, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_TRANSIENT);
        std::vector<Hit> answer;
        while (sqlite3_step(query) == SQLITE_ROW)
            answer.push_back({sqlite3_column_int64(query, 0), reinterpret_cast<const char*>(sqlite3_column_text(query, 1))});
        sqlite3_finalize(query);
        return answer;
    }

    // Long enough that a 12-token snippet must choose where to cut, and shared by several tickets,
    // so ranks and snippets are compared on the same words.
    static constexpr const char* kLong =
        "The tunnel came up at nine. Then the client dropped it again and again, every ten minutes, "
        "while the printer in the hall kept printing the same invoice. We restarted the router; the "
        "tunnel held for an hour. Access was denied to the share after that, and the log said access "
        "denied for every user of the billing group.";
};

// The three downloads cover an index written anew, an update that removes a post and changes a
// note, and words moving between tickets. For each, every query's hits and snippets must equal the
// reference's, and at least five of the seven queries must find something, so the comparison has
// content.
TEST_F(LayoutTest, AnswersAreThoseOfAnIndexKeepingItsTexts) {
    const std::vector<TicketRow> tickets = {
        {1, "AAA-1001", "VPN tunnel drops", "Jane Müller", "jane@example.com", 1},
        {2, "AAA-1002", "Printer prints one invoice forever", "Bob Stone", "bob@example.org", 1},
        {3, "AAA-1003", "Access denied on the billing share", "Ana Núñez", "ana@example.net", 1},
        {4, "AAA-1004", "Router", "Li Wei", "li@example.com", 1}};
    using Texts = std::vector<std::pair<int, const char*>>;
    const Texts posts = {{1, kLong}, {1, "Still dropping. Tunnel, tunnel, tunnel."}, {2, kLong},
                         {3, "access denied"}, {4, kLong}, {4, "Café down the road has wifi"}};
    const struct {
        const char* what;
        Texts posts, notes;
    } downloads[] = {
        {"written anew", posts, {{3, "Called about the denied access"}}},
        {"a post gone, a note changed", Texts(posts.begin() + 1, posts.end()), {{3, "Access granted again"}}},
        {"words moved between tickets", {{2, "tunnel tunnel"}, {1, "printer invoice"}, {4, kLong}}, {}},
    };
    const char* queries[] = {"tunnel", "\"access denied\"", "print*", "cafe", "muller", "router invoice", "aaa"};
    for (const auto& d : downloads) {
        Download(tickets, d.posts, d.notes);
        String error;
        ASSERT_TRUE(EnsureSearchIndex(db_, side_, nullptr, nullptr, error)) << error.ToUtf8();
        int answered = 0;
        for (const char* q : queries) {
            const std::vector<Hit> answer = Answer(q);
            answered += !answer.empty();
            EXPECT_EQ(answer, AnswerKeepingTexts(q)) << d.what << ": " << q;
        }
        EXPECT_GE(answered, 5) << d.what << ": too few queries found anything to compare";
    }
}

// A search file an earlier version wrote, claiming the current generation, is not read: it is made
// anew in the new layout, smaller than the old one, and answers from the database.
TEST_F(SearchTest, ASearchFileOfTheEarlierLayoutIsMadeAnew) {
    {
        // As the earlier version made it: attached, so in the side file's encoding.
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(SearchFilePath(path_).ToUtf8().c_str(), &old), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(old, &sqlite3_close);
        // The old layout kept an FTS5 table that stores its texts. A 500000-byte random blob
        // written as hex makes the old file large, so the new file's smaller size is visible.
        const std::string sql =
            "PRAGMA journal_mode = WAL; CREATE TABLE search_state(generation INTEGER NOT NULL);"
            "INSERT INTO search_state VALUES (" + std::to_string(ReadImportGeneration(db_)) + ");"
            "CREATE VIRTUAL TABLE search_index USING fts5(subject, displayid, names, emails, body);"
            "CREATE TABLE search_digest(ticketid INTEGER PRIMARY KEY, digest TEXT NOT NULL);"
            "INSERT INTO search_index(rowid, subject, body) VALUES (2, 'stale', hex(randomblob(500000)))";
        ASSERT_EQ(sqlite3_exec(old, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(old);
    }
    const auto size = [this] { return std::filesystem::file_size(SearchFilePath(path_).ToUtf8()); };
    const auto before = size();
    EXPECT_EQ(Search("stale"), Ids{});
    EXPECT_GT(rebuilds_, 0);
    EXPECT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
    // FTS5 keeps stored texts in the table named with the _content suffix; its absence shows the
    // new file keeps no texts in the index.
    EXPECT_EQ(dvx::test::QueryNumber(SearchFile(), u"SELECT count(*) FROM sqlite_schema WHERE name = 'search_index_content'"),
              0);
    EXPECT_LT(size(), before);
}

// An entry whose kept texts are damaged cannot be taken out of the index: it is written anew with
// the rest, whether a search or an update comes upon it.
TEST_F(SearchTest, AnEntryWhoseTextsAreDamagedIsMendedByARebuild) {
    const struct {
        const char* what;
        std::function<void()> comeUpon;
    } cases[] = {
        {"a search shows it", [] {}},
        {"an update replaces it",
         [this] {
             Download({{1, "AAA-1001", "VPN drops every ten minutes", "Jane Müller", "jane@example.com", 1000},
                       {2, "AAA-1002", "Printer jam, VPN fine", "Bob Stone", "bob@example.org", 1000}},
                      {}, {});
             String error;
             ASSERT_TRUE(EnsureSearchIndex(db_, side_, nullptr, nullptr, error)) << error.ToUtf8();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Search("vpn"), (Ids{"AAA-1001", "AAA-1002"}));
        // Ticket 2's packed texts are replaced with two bytes that cannot be unpacked, so its
        // entry cannot be removed by its texts.
        ASSERT_TRUE(SearchFile().Exec(u"UPDATE search_digest SET texts = x'00ff' WHERE ticketid = 2"));
        c.comeUpon();
        std::vector<SearchHit> hits;
        String error;
        ASSERT_TRUE(SearchTickets(db_, side_, "printer", 10, SearchMarkers{}, nullptr, hits, error)) << error.ToUtf8();
        ASSERT_EQ(hits.size(), 1u);
        // The snippet must come from a rewritten entry; with the default markers the match shows
        // as "[Printer]".
        EXPECT_NE(hits[0].snippet.ToUtf8().find("[Printer]"), std::string::npos) << hits[0].snippet.ToUtf8();
    }
}

class SeenMarksTest : public SearchTest {
protected:
    // Loads the marks anew on each call and lists, in ticket order, the display ids IsNew flags
    // for each ticket's lastactivity.
    Ids NewTickets() {
        SeenMarks marks;
        EXPECT_TRUE(marks.Load(db_, side_));
        dvx::SQLiteStatement rows;
        Ids ids;
        if (db_.Prepare(u"SELECT ticketid, ticketdisplayid, lastactivity FROM tickets ORDER BY ticketid", rows) != 0)
            return ids;
        bool failed = false;
        while (rows.NextRow(failed)) {
            if (marks.IsNew(rows.ColumnNumber(0), rows.ColumnInt64(2))) ids.push_back(dvx::ToUtf8(rows.ColumnText(1)));
        }
        return ids;
    }
};

// After SetUp every ticket counts as seen. The download raises ticket 2's lastactivity from 1000
// to 2000 and adds ticket 5, so those two are new. Ticket 5 is new although its 500 is below the
// others, so newness is judged per ticket.
TEST_F(SeenMarksTest, OnlyTicketsThatMovedSinceTheyWereOpenedAreNew) {
    EXPECT_EQ(NewTickets(), Ids{}) << "the tickets already there count as seen";
    Download({{1, "AAA-1001", "VPN", "J", "j@x", 1000},
              {2, "AAA-1002", "Printer", "B", "b@x", 2000},
              {5, "AAA-1005", "Brand new", "N", "n@x", 500}},
             {}, {});
    EXPECT_EQ(NewTickets(), (Ids{"AAA-1002", "AAA-1005"}));

    // Marking ticket 2 seen at 2000 clears it; the later mark at 1000 is older and does not lower
    // the stored one.
    ASSERT_TRUE(SeenMarks::MarkSeen(side_, 2, 2000));
    EXPECT_EQ(NewTickets(), (Ids{"AAA-1005"}));
    // A window opened earlier that closes later must not bring the mark back.
    ASSERT_TRUE(SeenMarks::MarkSeen(side_, 2, 1000));
    EXPECT_EQ(NewTickets(), (Ids{"AAA-1005"}));

    String error;
    ASSERT_TRUE(RebuildSearchIndex(db_, side_, nullptr, error));
    EXPECT_EQ(NewTickets(), (Ids{"AAA-1005"})) << "a rebuilt index keeps the marks";

    Download({{1, "AAA-1001", "VPN", "J", "j@x", 1000},
              {2, "AAA-1002", "Printer", "B", "b@x", 2000},
              {5, "AAA-1005", "Brand new", "N", "n@x", 500}},
             {}, {});
    EXPECT_EQ(NewTickets(), (Ids{"AAA-1005"})) << "a download that changes nothing marks nothing";
}

}  // namespace
}  // namespace DorvexMobile::test
