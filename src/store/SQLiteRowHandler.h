#pragma once

namespace dvx {
class SQLiteStatement;
}

// Receives the result rows of SQLite::Exec, one call per row while the statement sits on it.
class SQLiteRowHandler {
public:
    virtual ~SQLiteRowHandler() = default;
    virtual void OnRow(dvx::SQLiteStatement& statement) = 0;
};
