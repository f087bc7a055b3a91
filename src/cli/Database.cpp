#include "cli/Database.h"

#include "exchange/LoginStorage.h"
#include "store/DatabaseLifecycle.h"
#include "store/TicketQueries.h"

namespace dvx::cli {

void OpenDatabase(Context& context, DorvexMobile::SQLiteTickets& connection) {
    if (!DorvexMobile::OpenConfigured(connection, context.host)) throw CommandFailure("the database could not be opened");
}

bool EnsureDatabase(Context& context) {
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
