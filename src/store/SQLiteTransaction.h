#pragma once
#include "core/String.h"

namespace dvx {

class SQLite;

// A transaction that is rolled back unless committed. Outside a transaction it is
// "BEGIN IMMEDIATE", which takes the write lock at once (waiting out other writers within the
// busy timeout), so a write in the middle never fails on a lock it could not upgrade. Inside one
// it is a savepoint, so its work is undone alone and the outer transaction commits the rest.
class SQLiteTransaction {
public:
    explicit SQLiteTransaction(SQLite& connection);
    ~SQLiteTransaction();
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    // False when the transaction could not be started (the connection's error says why).
    bool Active() const noexcept { return active_; }
    // Commits; false (and everything rolled back) when the commit fails.
    bool Commit();
    void Rollback() noexcept;
    // Why the last Commit failed: SQLite's code and text, kept from before the rollback that
    // followed (which leaves the connection's own error at "not an error").
    int CommitFailureCode() const noexcept { return commitFailureCode_; }
    const String& CommitFailureText() const noexcept { return commitFailureText_; }

private:
    SQLite& connection_;
    bool active_ = false;
    bool nested_ = false;
    int commitFailureCode_ = 0;
    String commitFailureText_;
};

}  // namespace dvx
