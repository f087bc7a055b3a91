#include <functional>

#include "FaultFixture.h"
#include "ScriptedHost.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/PropertyChange.h"
#include "store/SQLiteTickets.h"

namespace DorvexMobile::test {
namespace {

using QueueWriteFaultTest = FaultTest;

// Every way the user's work enters the queue, as the window and the command line write it. Each
// reports failure by returning false; the caller then shows its box.
struct QueueWrite {
    const char* name;
    std::function<bool(dvx::SQLite&)> write;
};

const QueueWrite kQueueWrites[] = {
    {"a reply", [](dvx::SQLite& db) { return StoreChange(tagREPLY{3, u"Done; it's fixed", u"", u""}, db); }},
    {"a reply replacing the queued one",
     [](dvx::SQLite& db) { return StoreChange(tagREPLY{1, u"Second thoughts; sorry", u"", u""}, db); }},
    {"a note", [](dvx::SQLite& db) { return StoreChange(tagNEWNOTE{3, u"Don't; call first", 1}, db); }},
    {"a billing entry", [](dvx::SQLite& db) { return StoreChange(tagBILLABLE{3, 1, 7, 60, 60, u"On site; 1h"}, db); }},
    {"a property change", [](dvx::SQLite& db) { return StoreChange(tagPROPCHANGE{3, 4, PROPERTY_PRIORITY}, db); }},
    {"a forward", [](dvx::SQLite& db) { return StoreChange(tagFORWARD{3, u"fi@example.org", u"Yours; sorry", false}, db); }},
    {"the deletion mark", [](dvx::SQLite& db) { return StoreChange(tagDELETE{3}, db); }},
    {"a property change applied to the ticket",
     [](dvx::SQLite& db) { return ApplyPropertyChange(tagPROPCHANGE{3, 9, PROPERTY_STATUS}, db); }},
    {"the deletion mark taken back", [](dvx::SQLite& db) { return RemoveByKey(2, TABLE_DELETES, db); }},
    // the statement the window's and the command line's attachment command run
    {"the attachment wish",
     [](dvx::SQLite& db) { return db.Exec(u"UPDATE tickets SET wantatt='1' WHERE ticketid='3'"); }},
};

TEST_P(QueueWriteFaultTest, EveryQueueWriteIsWholeOrReported) {
    for (const QueueWrite& queueWrite : kQueueWrites) {
        CountDown(queueWrite.name, [&] {
            dvx::test::ScriptedHost host;
            Outcome outcome;
            {
                SQLiteTickets connection;
                if (!OpenConfigured(connection, host)) {
                    outcome.told = !host.Boxes().empty();
                    return outcome;
                }
                outcome.succeeded = queueWrite.write(connection);
            }
            // the callers show their box on false
            outcome.told = !outcome.succeeded;
            return outcome;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, QueueWriteFaultTest, ::testing::ValuesIn(kDatabaseKinds), KindName);

}  // namespace
}  // namespace DorvexMobile::test
