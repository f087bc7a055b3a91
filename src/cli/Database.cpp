#include "cli/Database.h"

#include "exchange/LoginStorage.h"
#include "store/DatabaseLifecycle.h"
#include "store/TicketQueries.h"

namespace dvx::cli {

namespace {

// With the setting lost (the settings file removed, damaged or unreadable), the database at the
// default place still holds the user's unsent changes: use it as it is, never create over it.
void AdoptDefaultDatabase(Context& context) {
    dvx::String configured;
    if (DorvexMobile::ReadConfiguredPath(configured)) return;
    const dvx::String fallback = DorvexMobile::DefaultDatabasePath();
    if (!DorvexMobile::DatabaseExists(fallback)) return;
    if (!DorvexMobile::WriteConfiguredPath(fallback)) return;
    context.terminal.Message("dorvex: no database was configured; using the existing " + fallback.ToUtf8());
}

}  // namespace

void OpenDatabase(Context& context, DorvexMobile::SQLiteTickets& connection) {
    AdoptDefaultDatabase(context);
    if (!DorvexMobile::OpenConfigured(connection, context.host)) throw CommandFailure("the database could not be opened");
}

bool EnsureDatabase(Context& context) {
    AdoptDefaultDatabase(context);
    DorvexMobile::SQLiteTickets connection;
    switch (DorvexMobile::EnsureDatabase(connection, context.host, nullptr)) {
        case DorvexMobile::EnsureOutcome::Ready: return true;
        case DorvexMobile::EnsureOutcome::Failed: return false;
        case DorvexMobile::EnsureOutcome::Stopped: break;
    }
    // The ticket list stops after creating a database; a command goes on with the new one.
    dvx::String path;
    return DorvexMobile::ReadConfiguredPath(path) && DorvexMobile::DatabaseExists(path);
}

DorvexMobile::TicketRecord FindTicket(Context& context, SQLite& connection, const std::string& displayId) {
    DorvexMobile::TicketRecord record;
    const String id = String::FromUtf8(displayId);
    if (!DorvexMobile::LoadTicketByDisplayId(connection, id, record)) {
        String text;
        text.Format(u"A ticket with the ID '%s' was not found.", id.c_str());
        ShowAlert(context.host, text);
        throw CommandFailure("no such ticket");
    }
    return record;
}

void LoadLoginData(Context& context) {
    DorvexMobile::RebuildLoginFromStorage(context.host);
}

}  // namespace dvx::cli
