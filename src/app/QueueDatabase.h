#pragma once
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

// How a command found the configured database. A command that reads or queues never creates one.
enum class CommandDatabase {
    Open,
    NotConfigured,  // no path is set
    Missing,        // nothing is at the path
    EmptyFile,      // an empty file where the database should be, as earlier versions left one
    CannotOpen,     // the boxes shown have said why
};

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

    // The window: opens the configured database; a box says why when it cannot.
    bool Open(dvx::Host& host);
    // dorvex: opens it after looking at what is at the configured place. path receives that place,
    // or the default one when none is configured.
    CommandDatabase OpenForCommand(dvx::Host& host, dvx::String& path);
    // dorvex: with the setting lost (the settings file removed, damaged or unreadable), a database
    // at the default place still holds the user's unsent changes: it becomes the configured one,
    // never created over. True when it was taken; path receives it.
    static bool AdoptDefault(dvx::String& path);

    // Lets this action wait for a synchronisation; notice is called once, on the thread that
    // writes, when it begins to.
    void OnWaitForSync(std::function<void()> notice);

    // The ticket whose display id a person typed or pasted: white space around it aside, the exact
    // id first, otherwise the first that differs only in letter case.
    bool FindTicket(const dvx::String& typed, TicketRecord& ticket);

    // The open connection, for the use cases of this folder.
    dvx::SQLite& Connection();

private:
    class WriteWait;

    std::unique_ptr<WriteWait> wait_;
    std::unique_ptr<SQLiteTickets> connection_;
};

}  // namespace DorvexMobile
