#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>

#include "core/String.h"
#include "core/TicketRecord.h"

namespace dvx {
class Host;
class SQLite;
}  // namespace dvx

namespace DorvexMobile {

class SQLiteTickets;

// What both front ends say while a change waits for a synchronisation to finish writing the tickets.
inline constexpr char16_t kWaitingForSyncText[] = u"Waiting for the synchronisation to finish writing the tickets...";

// The configured ticket database, opened for one action on the change queue and closed with the
// object: the window, a synchronisation and a terminal each work through connections of their own.
//
// A synchronisation writing the tickets holds the database for as long as its import runs (about
// 12 s for a first download of 50,000 tickets). An action that can say why it waits (see
// OnWaitForSync) waits for it while that synchronisation's process lives, however long. Anything
// else in the way (another program's change, a synchronisation gone, or any lock when nobody
// listens) is waited for up to otherWriters in all, in the whole action; then the statement fails
// as any failed write does.
class QueueDatabase {
public:
    // As long as SQLite's own busy timeout.
    static constexpr std::chrono::milliseconds kOtherWritersWait{10000};

    explicit QueueDatabase(std::chrono::milliseconds otherWriters = kOtherWritersWait);
    ~QueueDatabase();
    QueueDatabase(const QueueDatabase&) = delete;
    QueueDatabase& operator=(const QueueDatabase&) = delete;

    // Opens the configured database; a box says why when it cannot.
    bool Open(dvx::Host& host);

    // Lets this action wait for a synchronisation; notice is called once, on the thread that
    // writes, when it begins to.
    void OnWaitForSync(std::function<void()> notice);

    // The ticket whose display id a person typed or pasted: white space around it aside, the exact
    // id first, otherwise the first that differs only in letter case.
    bool FindTicket(const dvx::String& typed, TicketRecord& ticket);

    // The open connection, for the use cases of this folder.
    dvx::SQLite& Connection();

    // The process of the synchronisation whose upload carries the row the last write would have
    // replaced or removed (see ChangesBeingSent): that write was refused. 0 when it was not.
    pid_t RefusedBy() const noexcept { return refusedBy_; }
    void SetRefusedBy(pid_t process) noexcept { refusedBy_ = process; }

private:
    class WriteWait;

    std::unique_ptr<WriteWait> wait_;
    std::unique_ptr<SQLiteTickets> connection_;
    pid_t refusedBy_ = 0;
};

}  // namespace DorvexMobile
