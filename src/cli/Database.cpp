#include "cli/Database.h"

#include <filesystem>

#include "app/LoginData.h"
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

}  // namespace

void OpenDatabase(Context& context, DorvexMobile::SQLiteTickets& connection) {
    AdoptDefaultDatabase(context);
    dvx::String path;
    if (!DorvexMobile::ReadConfiguredPath(path)) {
        throw CommandFailure("no database is configured (the default is " +
                             DorvexMobile::DefaultDatabasePath().ToUtf8() + "): " + kHowToCreate);
    }
    if (!DorvexMobile::DatabaseExists(path)) {
        throw CommandFailure("there is no database at " + path.ToUtf8() + ": " + kHowToCreate);
    }
    if (IsEmptyFile(path)) {
        throw CommandFailure(path.ToUtf8() + " is an empty file, not a database: remove it, then " + kHowToCreate);
    }
    if (!DorvexMobile::OpenConfigured(connection, context.host)) throw CommandFailure("the database could not be opened");
}

bool EnsureDatabase(Context& context) {
    AdoptDefaultDatabase(context);
    dvx::String configured;
    if (DorvexMobile::ReadConfiguredPath(configured) && IsEmptyFile(configured)) {
        // Nothing to lose: let the creation question come back instead of failing at every sync.
        std::error_code error;
        std::filesystem::remove(configured.ToUtf8(), error);
        if (!error) context.terminal.Note("dorvex: removed the empty file " + configured.ToUtf8() + " (no database)");
    }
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
    if (!DorvexMobile::FindTicketByTypedId(connection, id, record)) {
        String text;
        text.Format(u"A ticket with the ID '%s' was not found.", id.c_str());
        ShowAlert(context.host, text);
        throw CommandFailure("no such ticket");
    }
    return record;
}

void LoadLoginData(Context& context) {
    DorvexMobile::LoadStoredLogin(context.host);
}

}  // namespace dvx::cli
