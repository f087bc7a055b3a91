/*
 * Starts a transaction, or a savepoint when one is already open, on construction and undoes it
 * unless Commit succeeds. The destructor calls Rollback. Whether the transaction is nested is
 * fixed at construction from the connection's autocommit state, and Commit and Rollback pick the
 * matching statements. Every statement runs through sqlite3_exec on the raw handle.
 */
#include "store/SQLiteTransaction.h"

#include <sqlite3.h>

#include "store/SQLite.h"

namespace dvx {
namespace {

bool Run(SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

SQLiteTransaction::SQLiteTransaction(SQLite& connection) : connection_(connection) {
    // On a closed connection active_ stays false, so Commit returns false and Rollback does
    // nothing.
    if (!connection_.IsOpen()) return;
    nested_ = connection_.InTransaction();
    active_ = Run(connection_, nested_ ? "SAVEPOINT dvx_transaction" : "BEGIN IMMEDIATE");
}

SQLiteTransaction::~SQLiteTransaction() { Rollback(); }

bool SQLiteTransaction::Commit() {
    if (!active_) return false;
    if (Run(connection_, nested_ ? "RELEASE dvx_transaction" : "COMMIT")) {
        active_ = false;
        return true;
    }
    commitFailureCode_ = connection_.ErrorCode();
    const char16_t* text = connection_.ErrorText();
    try {
        commitFailureText_ = String(text ? text : u"");
    } catch (...) {
        // the code alone still tells what went wrong
    }
    Rollback();
    return false;
}

void SQLiteTransaction::Rollback() noexcept {
    if (!active_) return;
    // Cleared first so that the destructor after an explicit Rollback or a failed Commit does
    // nothing.
    active_ = false;
    // A failed statement may already have ended the whole transaction.
    if (!connection_.InTransaction()) return;
    if (nested_) {
        Run(connection_, "ROLLBACK TO dvx_transaction");
        // ROLLBACK TO undoes the savepoint's work but keeps it open; RELEASE then removes it,
        // leaving the outer transaction running.
        Run(connection_, "RELEASE dvx_transaction");
    } else {
        Run(connection_, "ROLLBACK");
    }
}

}  // namespace dvx
