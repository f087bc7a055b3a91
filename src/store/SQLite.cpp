#include "store/SQLite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>

#include "store/SQLiteRowHandler.h"
#include "store/SQLiteStatement.h"

namespace dvx {
namespace {

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\f' || ch == u'\v'; }

const char16_t* SkipBlanks(const char16_t* text) {
    while (*text && IsBlank(*text)) ++text;
    return text;
}

const char16_t* FindSemicolon(const char16_t* text) {
    for (; *text; ++text) {
        if (*text == u';') return text;
    }
    return nullptr;
}

// SQLite's busy handler: a wait that throws gives up.
int CallBusyWait(void* wait, int tries) {
    try {
        return (*static_cast<SQLite::BusyWait*>(wait))(tries) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

void CreatePrivateFile(const String& path) {
    const std::string name = path.ToUtf8();
    // SQLite's own names (":memory:", "file:" URIs) are no files to make.
    if (name.empty() || name.front() == ':' || name.rfind("file:", 0) == 0) return;
    // Only a file this call made is closed here: no connection of this process can hold an
    // fcntl lock on it yet, and closing a descriptor of the file would drop such locks.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

SQLite::~SQLite() { Close(); }

bool SQLite::Open(const String& path) {
    Close();
    if (path.IsEmpty()) return false;
    CreatePrivateFile(path);
    if (sqlite3_open16(path.c_str(), &db_) != SQLITE_OK) return false;
    ApplyBusyWait();
    // SQLite reads the file lazily; reading the header now reports a file that is not a
    // database here, where the caller can name the file, rather than at the first query.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA schema_version", -1, &probe, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(probe);
        if (rc == SQLITE_ROW) rc = SQLITE_OK;
        sqlite3_finalize(probe);  // keeps the failed step's code and text on the connection
    }
    open_ = rc == SQLITE_OK;
    // A download passes through the write-ahead log; do not leave a log of its size behind.
    if (open_) sqlite3_exec(db_, "PRAGMA journal_size_limit = 4194304", nullptr, nullptr, nullptr);
    return open_;
}

void SQLite::Close() noexcept {
    if (db_) sqlite3_close_v2(db_);  // statements still alive keep it until they finalise
    db_ = nullptr;
    open_ = false;
}

void SQLite::SetBusyWait(BusyWait wait) {
    busyWait_ = std::move(wait);
    ApplyBusyWait();
}

void SQLite::ApplyBusyWait() noexcept {
    if (!db_) return;
    if (busyWait_) sqlite3_busy_handler(db_, &CallBusyWait, &busyWait_);
    else sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

String SQLite::FileName() const {
    const char* name = db_ && open_ ? sqlite3_db_filename(db_, "main") : nullptr;
    return name ? String::FromUtf8(name) : String();
}

namespace {

using StatementHandle = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// sql prepared and stepped once; null when it fails or gives no row.
StatementHandle FirstRow(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (db) sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    StatementHandle handle(statement, &sqlite3_finalize);
    if (handle && sqlite3_step(handle.get()) != SQLITE_ROW) handle.reset();
    return handle;
}

}  // namespace

std::string SQLite::QueryText(const char* sql) {
    const StatementHandle row = FirstRow(db_, sql);
    const unsigned char* text = row ? sqlite3_column_text(row.get(), 0) : nullptr;
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::int64_t SQLite::QueryInteger(const char* sql) {
    const StatementHandle row = FirstRow(db_, sql);
    return row ? sqlite3_column_int64(row.get(), 0) : -1;
}

std::int64_t SQLite::RowsWritten() const noexcept { return db_ ? sqlite3_total_changes64(db_) : 0; }

int SQLite::ErrorCode() const noexcept { return db_ ? sqlite3_errcode(db_) : 0; }

const char16_t* SQLite::ErrorText() const noexcept {
    return db_ ? static_cast<const char16_t*>(sqlite3_errmsg16(db_)) : nullptr;
}

int SQLite::Prepare(const char16_t* sql, SQLiteStatement& statement, const char16_t** tail) {
    if (!open_) return SQLITE_MISUSE;
    sqlite3_stmt* handle = nullptr;
    const void* rest = nullptr;
    const int rc = sqlite3_prepare16_v2(db_, sql, -1, &handle, &rest);
    if (tail) *tail = static_cast<const char16_t*>(rest);
    if (rc != SQLITE_OK || handle) statement.Adopt(handle);
    return rc;
}

int SQLite::PrepareCached(const char16_t* sql, SQLiteStatement& statement) {
    if (!open_) return SQLITE_MISUSE;
    sqlite3_stmt* handle = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
    statement.Adopt(handle);
    return rc;
}

bool SQLite::Exec(const char16_t* sql, SQLiteRowHandler* handler) {
    if (!open_ || !sql || !*sql) return false;
    SQLiteStatement statement;
    bool result = false;
    int schemaRetries = 0;
    const char16_t* remaining = sql;
    while (*remaining) {
        const char16_t* tail = nullptr;
        const int rc = Prepare(remaining, statement, &tail);
        if (rc == SQLITE_SCHEMA && schemaRetries++ == 0) continue;
        if (rc == SQLITE_ERROR) {
            const char16_t* semicolon = FindSemicolon(remaining);
            if (!semicolon) break;
            remaining = SkipBlanks(semicolon + 1);
            continue;
        }
        if (rc != SQLITE_OK) break;
        if (!statement.IsPrepared()) {
            // only blanks or comments were left
            if (!tail || tail == remaining) break;
            remaining = SkipBlanks(tail);
            continue;
        }
        bool failed = false;
        while (statement.NextRow(failed)) {
            if (handler) handler->OnRow(statement);
        }
        statement.Reset();
        result = !failed;
        if (failed) {
            statement.Finalise();
            break;
        }
        schemaRetries = 0;
        remaining = SkipBlanks(tail);
        statement.Finalise();
    }
    return result;
}

bool SQLite::InTransaction() const noexcept { return db_ && open_ && sqlite3_get_autocommit(db_) == 0; }

String SqlErrorText(const SQLite& connection) {
    String text;
    text.Format(u"SQL Error #%d: '%s'", connection.ErrorCode(), connection.ErrorText() ? connection.ErrorText() : u"");
    return text;
}

}  // namespace dvx
