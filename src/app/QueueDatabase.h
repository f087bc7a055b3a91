#pragma once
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

// The configured ticket database, opened for one action on the change queue and closed with the
// object: the window, a synchronisation and a terminal each work through connections of their own.
class QueueDatabase {
public:
    QueueDatabase();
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

    // The ticket whose display id a person typed or pasted: white space around it aside, the exact
    // id first, otherwise the first that differs only in letter case.
    bool FindTicket(const dvx::String& typed, TicketRecord& ticket);

    // The open connection, for the use cases of this folder.
    dvx::SQLite& Connection();

private:
    std::unique_ptr<SQLiteTickets> connection_;
};

}  // namespace DorvexMobile
