/*
 * Shared scaffolding for the exchange tests. ExchangeTest gives each test an isolated profile and
 * a scripted host. It also creates a fresh schema at dm.db in the data directory, records that
 * file as the configured database path, and empties the process-wide push results before and after
 * the test. Query and Column open their own SQLite connection on each call, so tests can seed and
 * inspect tables between calls to the code under test. Errors copies the error list out under the
 * results lock. RecordingSink captures the progress events of a document build.
 */
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TicketAnswer.h"
#include "TempDir.h"
#include "core/Event.h"
#include "core/Paths.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "exchange/EventSink.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile::test {

using Rows = std::vector<std::vector<std::string>>;

// Records the progress a document step reports; can signal a cancel on a chosen text.
class RecordingSink : public XMLEventSink {
public:
    std::vector<std::string> texts;
    std::vector<std::int64_t> percents;
    std::string cancelOn;
    dvx::Event* cancel = nullptr;

    void OnStatusText(const dvx::String& text) override {
        texts.push_back(text.ToUtf8());
        // texts.back() is the UTF-8 copy just stored, so cancelOn is compared as UTF-8. The event
        // is set on every matching text, not only the first.
        if (cancel && texts.back() == cancelOn) cancel->Set();
    }
    void OnPercent(std::uint64_t, std::uint64_t, std::int64_t percent) override { percents.push_back(percent); }
};

// A private profile with a configured, empty ticket database, and a clean process-wide state.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbPath = dvx::DataDirectory();
        dbPath.Append(u"dm.db");
        // A fatal failure in SetUp stops the test before its body runs, so no test works against a
        // missing schema or an unconfigured path.
        ASSERT_TRUE(CreateSchema(dbPath));
        ASSERT_TRUE(WriteConfiguredPath(dbPath));
        // The results store outlives each test, so it is emptied under its lock here and again in
        // TearDown.
        PushResultsLock results;
        results->Clear();
    }
    void TearDown() override {
        PushResultsLock results;
        results->Clear();
    }

    // Runs SQL on the database; rows as text, NULL as "NULL".
    Rows Query(const std::string& sql) const {
        Rows rows;
        sqlite3* db = nullptr;
        // EXPECT is used rather than ASSERT so this helper can return a value. On failure, the SQL
        // and SQLite's message are printed and whatever rows were collected are still returned.
        EXPECT_EQ(sqlite3_open(dbPath.ToUtf8().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // The captureless lambda converts to the C callback that sqlite3_exec takes. It runs once
        // per result row of every statement in sql, so rows from several statements end up in one
        // list.
        const auto collect = [](void* out, int n, char** values, char**) {
            std::vector<std::string> row;
            for (int i = 0; i < n; ++i) row.emplace_back(values[i] ? values[i] : "NULL");
            static_cast<Rows*>(out)->push_back(std::move(row));
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK) << (error ? error : "") << sql;
        sqlite3_free(error);
        sqlite3_close(db);
        return rows;
    }
    std::vector<std::string> Column(const std::string& sql) const {
        std::vector<std::string> values;
        // Keeps only the first column of each returned row.
        for (auto& row : Query(sql)) values.push_back(row.at(0));
        return values;
    }

    std::vector<tagSYNCERROR> Errors() const {
        PushResultsLock results;
        return results->errorList;
    }

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
    dvx::String dbPath;
    SyncStatus status;
};

}  // namespace DorvexMobile::test
