/*
 * Opens the queue database for the commands and finds tickets by display id, turning each failure
 * into a single CommandFailure line. OpenQueue must be called on a database before NamedTicket
 * uses it.
 */
#include "cli/QueueAccess.h"

namespace dvx::cli {
namespace {

constexpr const char* kHowToCreate =
    "'dorvex --yes sync' creates it and downloads the tickets, 'dorvex config set db PATH' chooses another";

}  // namespace

void OpenQueue(Context& context, DorvexMobile::QueueDatabase& database) {
    using DorvexMobile::CommandDatabase;
    // A synchronisation writing the tickets can keep a change waiting for many seconds.
    database.OnWaitForSync([&terminal = context.terminal] {
        if (terminal.ErrIsTerminal()) terminal.Note(String(DorvexMobile::kWaitingForSyncText).ToUtf8());
    });
    // Reports which existing file was taken when no database was configured.
    if (String adopted; DorvexMobile::QueueDatabase::AdoptDefault(adopted)) {
        context.terminal.Note("dorvex: no database was configured; using the existing " + adopted.ToUtf8());
    }
    String path;
    switch (database.OpenForCommand(context.host, path)) {
        case CommandDatabase::Open: return;
        case CommandDatabase::NotConfigured:
            throw CommandFailure("no database is configured (the default is " + path.ToUtf8() + "): " + kHowToCreate);
        case CommandDatabase::Missing:
            throw CommandFailure("there is no database at " + path.ToUtf8() + ": " + kHowToCreate);
        case CommandDatabase::EmptyFile:
            throw CommandFailure(path.ToUtf8() + " is an empty file, not a database: remove it, then " + kHowToCreate);
        // CannotOpen, and any result not listed here, reach the general failure below.
        case CommandDatabase::CannotOpen: break;
    }
    throw CommandFailure("the database could not be opened");
}

DorvexMobile::TicketRecord NamedTicket(Context& context, DorvexMobile::QueueDatabase& database,
                                       const std::string& displayId) {
    DorvexMobile::TicketRecord ticket;
    const String id = String::FromUtf8(displayId);
    if (!database.FindTicket(id, ticket)) {
        String text;
        // The window's alert text is shown first, then a short line for the exit.
        text.Format(u"A ticket with the ID '%s' was not found.", id.c_str());
        ShowAlert(context.host, text);
        throw CommandFailure("no such ticket");
    }
    return ticket;
}

}  // namespace dvx::cli
