/*
 * Finds, creates, opens and re-indexes the program's SQLite database, asking the user through the
 * host wherever a choice is needed. EnsureDatabase is the entry point: it reads the configured
 * path, offers to create a default database or one at a missing path, and opens the caller's
 * connection only when the file exists. CreateDatabase builds the new file through CreateSchema
 * beside its target and renames it into place. Reindex and ReindexAndReport open the configured
 * file, let LayOutDatabase convert its layout, then rebuild every table's indexes.
 */
#include "store/DatabaseLifecycle.h"

#include <filesystem>
#include <system_error>

#include "core/AutoWaitCursor.h"
#include "core/Exception.h"
#include "core/Host.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "store/PageLayout.h"
#include "store/SQLite.h"
#include "store/SQLiteTickets.h"
#include "store/Schema.h"

namespace DorvexMobile {
namespace {

namespace fs = std::filesystem;

// Shared by every failure path of CreateDatabase, including a caught exception.
constexpr const char16_t* kCreateFailed = u"An error occurred while trying to create the DorvexMobile database!";

// Converted through UTF-8, so names outside ASCII survive into the path.
fs::path PathOf(const dvx::String& path) { return fs::path(path.ToUtf8()); }

// SQLite's companion files of a database. A journal or log left from an older file would be
// replayed into a new one at the same path and corrupt it.
void RemoveWithCompanions(const fs::path& database) {
    // Errors are absorbed by the error code, so missing files are not a failure; the companions go
    // first, then the database itself.
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(database.string() + suffix, ec);
    fs::remove(database, ec);
}

dvx::String OpenFailureText(const dvx::String& path, const dvx::SQLite& connection) {
    dvx::String text;
    // A null error text becomes empty, so Format never receives a null pointer for %s.
    text.Format(u"Couldn't open database file '%s'. SQL Error #%d: '%s'", path, connection.ErrorCode(),
                connection.ErrorText() ? connection.ErrorText() : u"");
    return text;
}

bool Ask(dvx::Host& host, const char16_t* pattern, const dvx::String& path) {
    dvx::String text;
    text.Format(pattern, path);
    return dvx::AskQuestion(host, text);
}

bool DeleteLoginData() {
    std::error_code ec;
    // fs::remove returns true only when a file was really removed; a missing file and an error
    // both give false.
    return fs::remove(PathOf(dvx::DataDirectory()) / "Login.XML", ec);
}

}  // namespace

SQLiteTickets::~SQLiteTickets() = default;

bool ReadConfiguredPath(dvx::String& target) { return dvx::Settings::ReadDatabasePath(target); }

bool WriteConfiguredPath(const dvx::String& path) {
    return dvx::Settings::WriteString(dvx::Settings::kDatabasePath, path);
}

dvx::String DefaultDatabasePath() {
    dvx::String path = dvx::DataDirectory();
    path.Append(u"dm.db");
    return path;
}

bool DatabaseExists(const dvx::String& path) {
    // An empty path, or any error while querying the file, counts as absent.
    if (path.IsEmpty()) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(path), ec);
    return !ec && fs::exists(status);
}

bool OpenConfigured(SQLiteTickets& connection, dvx::Host& host) {
    dvx::String path;
    if (!ReadConfiguredPath(path)) {
        dvx::ShowError(host, u"Unable to get database location from registry!");
        return false;
    }
    if (!connection.Open(path)) {
        dvx::ShowError(host, OpenFailureText(path, connection));
        // Closed after the failed open, so the caller gets the connection back closed.
        connection.Close();
        return false;
    }
    return true;
}

bool CreateSchema(const dvx::String& path) {
    if (path.IsEmpty()) return false;
    // Tested before opening, since opening the path may create the file; it decides below whether
    // a failure left a new file to remove.
    const bool existed = DatabaseExists(path);
    bool created = false;
    {
        // The block ends the connection before any removal below touches the file. temp_store = 2
        // keeps SQLite's temporary tables in memory. Each step runs only if the one before
        // succeeded.
        dvx::SQLite connection;
        // Encoding and page size must be set before anything is written. The download arrives
        // as UTF-8, and mostly Latin text takes half the room in UTF-8 that it takes in UTF-16;
        // readers still get UTF-16 from SQLite. Write-ahead logging lets the list loader read
        // while a download writes, and it is recorded in the file, so every later connection
        // uses it.
        created = connection.Open(path) && connection.Exec(u"PRAGMA temp_store = 2") &&
                  connection.Exec(u"PRAGMA encoding = 'UTF-8'") && connection.Exec(u"PRAGMA page_size = 16384") &&
                  connection.Exec(u"PRAGMA journal_mode = WAL") && CreateTables(connection);
    }
    // only what this call made goes; a database that was there stays
    if (!created && !existed) RemoveWithCompanions(PathOf(path));
    return created;
}

bool CreateDatabase(const dvx::String& path, dvx::Host& host, DatabaseResetListener* listener) {
    try {
        // An existing file needs the user's Yes to a destructive question; any other answer
        // returns false with no message.
        if (DatabaseExists(path)) {
            dvx::String question;
            question.Format(u"The database file '%s' already exists.  Would you like to overwrite it?", path);
            if (host.AskDestructive(u"Question", question) != dvx::MessageAnswer::Yes) return false;
        }
        dvx::AutoWaitCursor cursor(host);
        // Built beside the old file and moved over it only when complete, so a failure keeps
        // the database the user had.
        const fs::path target = PathOf(path);
        // For dm.db the file is built as dm.db.new; leftovers of an earlier interrupted build are
        // removed first, together with their companions.
        const fs::path building = target.string() + ".new";
        RemoveWithCompanions(building);
        std::error_code ec;
        // An empty path creates nothing and falls through to the error message.
        bool created = !path.IsEmpty() && CreateSchema(dvx::String::FromUtf8(building.string()));
        if (created) {
            // The target's own journal and log files go before the rename, since they would
            // otherwise be replayed into the new file.
            for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(target.string() + suffix, ec);
            // fs::rename replaces an existing target; when it fails, the error code is set and the
            // built file is removed.
            fs::rename(building, target, ec);
            created = !ec;
            if (!created) RemoveWithCompanions(building);
        }
        if (!created) {
            dvx::ShowError(host, kCreateFailed);
            return false;
        }
        // Login data is dropped together with the old database; the listener hears of it only when
        // a file was actually deleted.
        if (DeleteLoginData() && listener) listener->OnLoginDataDropped();
    } catch (const dvx::Exception&) {
        dvx::ShowError(host, kCreateFailed);
        return false;
    }
    // Shown after the try block, so the wait cursor's scope has already ended.
    dvx::ShowInformation(host, u"Database created successfully.");
    return true;
}

bool Reindex(dvx::Host& host, LayoutOutcome* layout) {
    SQLiteTickets connection;
    if (!OpenConfigured(connection, host)) return false;
    // Rebuilding an older file with the current page size is a re-index of its own.
    const LayoutOutcome outcome = LayOutDatabase(connection);
    // The outcome reaches the caller even when the REINDEX below fails.
    if (layout) *layout = outcome;
    // All ten tables are re-indexed in one Exec, whose result covers the whole batch.
    return connection.Exec(
        u"REINDEX tickets;REINDEX ticketposts;REINDEX notes;REINDEX billing;REINDEX replies;"
        u"REINDEX newnotes;REINDEX billable;REINDEX propchanges;REINDEX forward;REINDEX deletes");
}

bool ReindexAndReport(dvx::Host& host) {
    bool reindexed = false;
    // Stays Current when Reindex fails before laying out, as when the configured database cannot
    // be opened, so no layout message appears then.
    LayoutOutcome layout = LayoutOutcome::Current;
    {
        // The wait cursor is confined to this block, so it is gone before the messages below are
        // shown.
        dvx::AutoWaitCursor cursor(host);
        reindexed = Reindex(host, &layout);
    }
    if (layout == LayoutOutcome::Converted)
        dvx::ShowInformation(host, u"The database was rebuilt with larger pages, which makes synchronising faster.");
    else if (layout == LayoutOutcome::Busy)
        dvx::ShowInformation(host, u"The database could not be rebuilt with larger pages while another program "
                                   u"uses it; it will be rebuilt at a later synchronisation.");
    if (reindexed) dvx::ShowInformation(host, u"Re-index operation successful.");
    else dvx::ShowError(host, u"An error occurred while re-indexing the database!");
    return reindexed;
}

EnsureOutcome EnsureDatabase(SQLiteTickets& connection, dvx::Host& host, DatabaseResetListener* listener) {
    try {
        dvx::String path;
        // Without a configured path the user may let a default database be created, or open the
        // settings instead, which stops this call; declining both goes on with an empty path.
        if (!ReadConfiguredPath(path)) {
            if (dvx::AskQuestion(host, u"You currently do not have a database selected.  Would you like "
                                       u"DorvexMobile to choose and create one for you?")) {
                path = DefaultDatabasePath();
                if (!CreateDatabase(path, host, listener)) return EnsureOutcome::Stopped;
                // Stored only after a successful creation; the result of the write is not tested.
                WriteConfiguredPath(path);
            } else if (dvx::AskQuestion(host, u"You have chosen not to let DorvexMobile create a database for "
                                              u"you.  Would you like to manually choose one now?")) {
                host.PostToMainWindow(dvx::kUserMessageOpenSettings);
                return EnsureOutcome::Stopped;
            }
        }
        // A missing file ends the call with Stopped even when the user creates it now, so the
        // caller must call again to open it.
        if (!DatabaseExists(path)) {
            if (Ask(host, u"DorvexMobile was unable to find a database file named '%s'.  Would you like to create "
                          u"it now?",
                    path)) {
                CreateDatabase(path, host, listener);
            }
            return EnsureOutcome::Stopped;
        }
        // The wait cursor covers only the open; the questions above are asked without it.
        dvx::AutoWaitCursor cursor(host);
        if (!connection.Open(path)) {
            const dvx::String text = OpenFailureText(path, connection);
            // The text is taken before Close, while the connection still holds the open's error.
            connection.Close();
            dvx::ShowError(host, text);
            return EnsureOutcome::Failed;
        }
        return EnsureOutcome::Ready;
    } catch (const dvx::Exception&) {
        return EnsureOutcome::Failed;
    }
}

}  // namespace DorvexMobile
