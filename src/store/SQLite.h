#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/String.h"

struct sqlite3;
class SQLiteRowHandler;

namespace dvx {

class SQLiteStatement;

// Makes an empty file at path, readable and writable by its owner alone, unless something is
// there already (or it cannot be made: the open that follows says why). SQLite would create a
// database 0644 less the umask, wherever it is, and gives its log and shared-memory files the
// database's mode; the files hold every ticket.
void CreatePrivateFile(const String& path);

// One connection to a database file. Every operation of the program opens its own connection,
// uses it on one thread and closes it; several connections to one file may be open at once
// (user interface, list loader, synchronisation), so each waits for the others' locks up to
// kBusyTimeoutMs before it reports "database is locked".
class SQLite {
public:
    static constexpr int kBusyTimeoutMs = 10000;

    // How a connection waits for another's lock, in place of the busy timeout: asked each time a
    // lock stands in the way, with how often it was asked for that lock before (0 the first time);
    // true after waiting a moment to try again, false to give up with "database is locked".
    using BusyWait = std::function<bool(int tries)>;

    SQLite() noexcept = default;
    virtual ~SQLite();
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    // Opens (creating when missing, as CreatePrivateFile does) the file; new files get UTF-16 text
    // encoding. False for an empty path and for a file SQLite cannot read as a database;
    // ErrorCode/ErrorText then say why.
    bool Open(const String& path);
    void Close() noexcept;
    bool IsOpen() const noexcept { return open_; }

    // Replaces the busy timeout for this connection, now and after every later Open; an empty
    // wait brings the timeout back.
    void SetBusyWait(BusyWait wait);
    // The file of the open database, as SQLite names it (empty without one).
    String FileName() const;

    // SQLite's current error code and text for this connection (0 and null without one).
    int ErrorCode() const noexcept;
    const char16_t* ErrorText() const noexcept;

    // Prepares the first statement of sql. Returns SQLite's result code. On failure the
    // statement's previous handle is replaced by what SQLite returned (normally none); on
    // success with a new handle the previous one is finalised and replaced. A text holding only
    // white space or comments succeeds without a handle. tail (optional) receives the position
    // after the prepared statement.
    int Prepare(const char16_t* sql, SQLiteStatement& statement, const char16_t** tail = nullptr);
    // Prepares a statement that will be re-run many times with new bindings.
    int PrepareCached(const char16_t* sql, SQLiteStatement& statement);

    // Runs every statement of sql in turn, handing result rows to handler (optional).
    // A statement that fails to prepare with the generic error (1) is skipped when a further
    // ";" follows; a schema change (17) is retried once; a statement that fails while running
    // ends the run. True only when the last statement that ran succeeded; false when none ran.
    bool Exec(const char16_t* sql, SQLiteRowHandler* handler = nullptr);
    bool Exec(const String& sql, SQLiteRowHandler* handler = nullptr) { return Exec(sql.c_str(), handler); }

    // The first column of sql's first row (a pragma's value, a count): empty, or -1, when the
    // statement fails or gives no row.
    std::string QueryText(const char* sql);
    std::int64_t QueryInteger(const char* sql);

    // True while an explicit transaction is open on this connection.
    bool InTransaction() const noexcept;
    // Rows inserted, updated or deleted through this connection since it was opened.
    std::int64_t RowsWritten() const noexcept;

    sqlite3* Handle() const noexcept { return db_; }

private:
    void ApplyBusyWait() noexcept;

    sqlite3* db_ = nullptr;  // may be held after a failed open, for its error code and text
    bool open_ = false;
    BusyWait busyWait_;
};

// The tail of every database error message: "SQL Error #%d: '%s'" with the connection's code
// and text.
String SqlErrorText(const SQLite& connection);

}  // namespace dvx
