#include "cli/Database.h"

#include <filesystem>

#include "app/DatabaseLocation.h"
#include "app/LoginData.h"
#include "app/QueueDatabase.h"
#include "app/TicketDatabase.h"
#include "app/TicketLookup.h"

namespace dvx::cli {

namespace {

// With the setting lost (the settings file removed, damaged or unreadable), the database at the
// default place still holds the user's unsent changes: use it as it is, never create over it.
void AdoptDefaultDatabase(Context& context) {
    dvx::String configured;
    if (DorvexMobile::ReadDatabaseLocation(configured)) return;
    const dvx::String fallback = DorvexMobile::DefaultDatabaseLocation();
    if (!DorvexMobile::DatabaseIsAt(fallback)) return;
    if (!DorvexMobile::WriteDatabaseLocation(fallback)) return;
    context.terminal.Note("dorvex: no database was configured; using the existing " + fallback.ToUtf8());
}

// An empty file where the database should be: earlier versions left one behind when a command
// opened a missing database. It holds nothing.
bool IsEmptyFile(const dvx::String& path) {
    std::error_code error;
    const std::string name = path.ToUtf8();
    return std::filesystem::is_regular_file(name, error) && std::filesystem::file_size(name, error) == 0 && !error &&
           !std::filesystem::exists(name + "-wal", error);
}

constexpr const char* kHowToCreate =
    "'dorvex --yes sync' creates it and downloads the tickets, 'dorvex config set db PATH' chooses another";

// A command that reads or queues never creates a database: what is at the configured place is
// checked first, and anything but a database fails with one line naming the path and what to do.
void CheckConfiguredDatabase(Context& context) {
    AdoptDefaultDatabase(context);
    dvx::String path;
    if (!DorvexMobile::ReadDatabaseLocation(path)) {
        throw CommandFailure("no database is configured (the default is " +
                                 DorvexMobile::DefaultDatabaseLocation().ToUtf8() + ")",
                             kHowToCreate);
    }
    if (!DorvexMobile::DatabaseIsAt(path)) {
        throw CommandFailure("there is no database at " + path.ToUtf8(), kHowToCreate);
    }
    if (IsEmptyFile(path)) {
        throw CommandFailure(path.ToUtf8() + " is an empty file, not a database",
                             std::string("remove it, then ") + kHowToCreate);
    }
}

}  // namespace

void OpenDatabase(Context& context, DorvexMobile::TicketDatabase& database) {
    CheckConfiguredDatabase(context);
    if (!database.OpenConfigured(context.host)) throw CommandFailure("the database could not be opened");
}

void OpenQueue(Context& context, DorvexMobile::QueueDatabase& database) {
    // A synchronisation writing the tickets can keep a change waiting for many seconds.
    database.OnWaitForSync([&terminal = context.terminal] {
        if (terminal.ErrIsTerminal()) terminal.Note(String(DorvexMobile::kWaitingForSyncText).ToUtf8());
    });
    CheckConfiguredDatabase(context);
    if (!database.Open(context.host)) throw CommandFailure("the database could not be opened");
}

bool EnsureDatabase(Context& context) {
    AdoptDefaultDatabase(context);
    dvx::String configured;
    if (DorvexMobile::ReadDatabaseLocation(configured) && IsEmptyFile(configured)) {
        // Nothing to lose: let the creation question come back instead of failing at every sync.
        std::error_code error;
        std::filesystem::remove(configured.ToUtf8(), error);
        if (!error) context.terminal.Note("dorvex: removed the empty file " + configured.ToUtf8() + " (no database)");
    }
    DorvexMobile::TicketDatabase database;
    switch (database.Ensure(context.host, nullptr)) {
        case DorvexMobile::EnsureOutcome::Ready: return true;
        case DorvexMobile::EnsureOutcome::Failed: return false;
        case DorvexMobile::EnsureOutcome::Stopped: break;
    }
    // The ticket list stops after creating a database; a command goes on with the new one.
    dvx::String path;
    return DorvexMobile::ReadDatabaseLocation(path) && DorvexMobile::DatabaseIsAt(path);
}

DorvexMobile::TicketRecord FindTicket(Context& context, DorvexMobile::TicketDatabase& database,
                                      const std::string& displayId) {
    DorvexMobile::TicketRecord record;
    if (!DorvexMobile::FindTypedTicket(database, context.host, String::FromUtf8(displayId), record))
        throw CommandFailure("no such ticket");
    return record;
}

void LoadLoginData(Context& context) {
    DorvexMobile::LoadStoredLogin(context.host);
}


DorvexMobile::TicketRecord NamedTicket(Context& context, DorvexMobile::QueueDatabase& database,
                                       const std::string& displayId) {
    DorvexMobile::TicketRecord ticket;
    const String id = String::FromUtf8(displayId);
    if (!database.FindTicket(id, ticket)) {
        String text;
        text.Format(u"A ticket with the ID '%s' was not found.", id.c_str());
        ShowAlert(context.host, text);
        throw CommandFailure("no such ticket");
    }
    return ticket;
}

}  // namespace dvx::cli
