#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TempDir.h"
#include "core/String.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace dvx::test {

// Runs a query that gives one value and returns it as text ("" when no row).
inline std::string QueryText(SQLite& connection, const char16_t* sql) {
    SQLiteStatement statement;
    if (connection.Prepare(sql, statement) != 0 || !statement.IsPrepared()) return "<prepare failed>";
    bool failed = false;
    if (!statement.Step(failed)) return failed ? "<step failed>" : "";
    const char16_t* text = statement.ColumnText(0);
    return text ? ToUtf8(text) : "<null>";
}

inline std::int64_t QueryNumber(SQLite& connection, const char16_t* sql) {
    SQLiteStatement statement;
    if (connection.Prepare(sql, statement) != 0) return -999;
    bool failed = false;
    return statement.Step(failed) ? statement.ColumnInt64(0) : -999;
}

inline std::int64_t CountRows(SQLite& connection, const char16_t* table) {
    std::u16string sql = u"SELECT count(*) FROM ";
    sql += table;
    return QueryNumber(connection, sql.c_str());
}

inline String PathIn(const TempDir& dir, const std::string& name) { return String::FromUtf8((dir / name).string()); }

// A fresh database with the ten tables in a temporary folder, and an open connection to it.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = PathIn(dir_, "dm.db");
        ASSERT_TRUE(DorvexMobile::CreateSchema(path_));
        ASSERT_TRUE(db_.Open(path_));
    }

    std::int64_t Count(const char16_t* table) { return CountRows(db_, table); }

    TempDir dir_;
    String path_;
    SQLite db_;
};

}  // namespace dvx::test
