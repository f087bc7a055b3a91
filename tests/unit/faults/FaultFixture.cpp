/*
 * Shared fixture for tests that run an operation on a database while disk faults are injected,
 * then judge the file left behind. SetUp builds a template database from the schema, the kind's
 * setup SQL and a starting state, and Fresh resets the configured path to a copy of that template.
 * ReadWhole checks integrity and reads every table into sorted rows. CheckRun accepts a success
 * with the expected state, or a reported failure leaving the state before, the state after or an
 * allowed mix; CheckRetry requires a repeat to succeed.
 */
#include "FaultFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/Schema.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;
using dvx::test::FaultOperation;

void RemoveWithCompanions(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a missing file no error. The log, shared-memory and journal
    // files are removed too, so no stale companion meets a new copy.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
}

std::string RowText(sqlite3_stmt* statement) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i) row += '|';
        // A NULL column is written as NULL, distinct from empty text, and columns are joined with
        // '|'.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row += text ? text : "NULL";
    }
    return row;
}

// Texts hold quotes and semicolons, which a statement built as text must survive.
constexpr const char* kStartingState = R"sql(
INSERT INTO tickets (ticketid, ticketdisplayid, departmentid, ticketstatusid, priorityid, ownerstaffid, subject, wantatt)
  VALUES (1, 'ABC-1', 1, 1, 1, 0, 'Printer''s on fire; help', 0),
         (2, 'ABC-2', 1, 2, 1, 5, 'Second', 1),
         (3, 'ABC-3', 2, 1, 3, 0, 'Third', 0);
INSERT INTO ticketposts (ticketid, ticketpostid, fullname, contents) VALUES (1, 10, 'Ann', 'It''s on fire'),
                                                                          (2, 20, 'Bo', 'Hello; again');
INSERT INTO notes (ticketid, ticketnoteid, fullname, contents, type) VALUES (1, 30, 'Cy', 'Called them', 'ticket');
INSERT INTO billing (ticketid, timetrackid, creatorname, timespent, timebillable, notes) VALUES (1, 40, 'Di', 30, 15, 'x');
INSERT INTO replies VALUES (1, 'We''re on it; hold on', '', '');
INSERT INTO newnotes VALUES (1, 'Customer''s note', 0);
INSERT INTO billable VALUES (1, 1, 7, 45, 30, 'Replaced the fuser; tested');
INSERT INTO propchanges VALUES (1, 3, 2);
INSERT INTO forward VALUES (1, 'ed@example.org', 'FYI; see below', 1);
INSERT INTO deletes VALUES (2);
)sql";

}  // namespace

// Each kind pairs a test name with SQL run once on the template. A cache of ten pages makes
// changes spill to the file before commit, and journal_mode DELETE uses a rollback journal instead
// of the log.
const std::vector<DatabaseKind> kDatabaseKinds = {
    {"WriteAheadLog", ""},
    {"WriteAheadLogSpilling", "PRAGMA default_cache_size = 10"},
    {"RollbackJournal", "PRAGMA journal_mode = DELETE"},
    {"RollbackJournalSpilling", "PRAGMA journal_mode = DELETE; PRAGMA default_cache_size = 10"},
};

// Gives each parameter instance its kind's name in the test names.
std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info) { return info.param.name; }

// Prints only the kind's name where gtest shows the parameter.
void PrintTo(const DatabaseKind& kind, std::ostream* os) { *os << kind.name; }

// The flag is true only where the fault keeps happening from the Nth operation on; otherwise only
// the Nth operation fails.
const std::vector<FaultCase> kFaultCases = {
    {"full disk at the Nth write", FaultOperation::Write, SQLITE_FULL, false},
    {"disk full from the Nth write on", FaultOperation::Write, SQLITE_FULL, true},
    {"Nth sync fails", FaultOperation::Sync, SQLITE_IOERR_FSYNC, false},
    {"Nth lock fails", FaultOperation::Lock, SQLITE_IOERR_LOCK, false},
    {"Nth lock is busy", FaultOperation::Lock, SQLITE_BUSY, false},
};

namespace {

// Each row of `middle` is one of `first` or of `last`, and no row that both share is missing:
// whatever changed is as before or as after, and nothing else was touched.
bool Between(const Tables& first, const Tables& middle, const Tables& last) {
    // Rows must be sorted, as ReadWhole leaves them, for binary_search, and at throws if a table
    // is absent from either state. Example, with before {A,B} and after {A,C}: {A}, {A,C} and
    // {A,B,C} pass. {} fails because A is in both states but gone, and {A,D} fails because D is in
    // neither.
    for (const auto& [name, rows] : middle) {
        const auto& from = first.at(name);
        const auto& to = last.at(name);
        const auto in = [](const std::vector<std::string>& sorted, const std::string& row) {
            return std::binary_search(sorted.begin(), sorted.end(), row);
        };
        for (const std::string& row : rows)
            if (!in(from, row) && !in(to, row)) return false;
        for (const std::string& row : from)
            if (!in(rows, row) && in(to, row)) return false;
    }
    return true;
}

// Rows as long as a post would drown the message.
std::string Shortened(const std::string& row) { return row.size() <= 100 ? row : row.substr(0, 97) + "..."; }
}  // namespace

// Lists only the tables that differ, treating a table absent from one side as empty; both sides'
// rows must be sorted. Rows found only in expected are reported as missing, and rows found only in
// actual as extra.
std::string Difference(const Tables& expected, const Tables& actual) {
    std::string text;
    std::set<std::string> names;
    for (const auto& [name, rows] : expected) names.insert(name);
    for (const auto& [name, rows] : actual) names.insert(name);
    for (const std::string& name : names) {
        const auto e = expected.find(name);
        const auto a = actual.find(name);
        const std::vector<std::string> none;
        const auto& expectedRows = e == expected.end() ? none : e->second;
        const auto& actualRows = a == actual.end() ? none : a->second;
        if (expectedRows == actualRows) continue;
        text += "  " + name + ":";
        for (const std::string& row : expectedRows)
            if (!std::binary_search(actualRows.begin(), actualRows.end(), row)) text += "\n    missing " + Shortened(row);
        for (const std::string& row : actualRows)
            if (!std::binary_search(expectedRows.begin(), expectedRows.end(), row)) text += "\n    extra   " + Shortened(row);
        text += '\n';
    }
    return text;
}

void FaultTest::SetUp() {
    // dbPath_ is only named here; Fresh creates the file from the template.
    dbPath_ = dvx::String::FromUtf8((dir_ / "dm.db").string());
    templatePath_ = (dir_ / "start.db").string();
    ASSERT_TRUE(CreateSchema(dvx::String::FromUtf8(templatePath_)));
    // An empty setup string is skipped.
    if (*GetParam().setup) Prepare(GetParam().setup);
    Prepare(kStartingState);
    // Points the configuration at dbPath_, so the operation under test opens that file.
    ASSERT_TRUE(WriteConfiguredPath(dbPath_));
}

// Disarming here keeps a fault armed by one test from reaching anything after it.
void FaultTest::TearDown() { vfs_.Disarm(); }

void FaultTest::Prepare(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(templatePath_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // On failure, the message shows SQLite's error and the whole script.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    // the last connection checkpoints and removes the log: the file alone is the starting state
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    ASSERT_FALSE(fs::exists(templatePath_ + "-wal"));
}

void FaultTest::Fresh() {
    const std::string path = dbPath_.ToUtf8();
    // Removal comes first because copy_file fails when the target exists, and leftover companions
    // would belong to the old file.
    RemoveWithCompanions(path);
    fs::copy_file(templatePath_, path);
}

bool FaultTest::ReadWhole(Tables& tables, std::string& problem) const {
    tables.clear();
    dvx::SQLite connection;
    if (!connection.Open(dbPath_)) {
        // ErrorText may be null, in which case an empty text is used.
        problem = "the database does not open: " + dvx::ToUtf8(connection.ErrorText() ? connection.ErrorText() : u"");
        return false;
    }
    const auto rows = [&](const std::string& sql, std::vector<std::string>& out) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) out.push_back(RowText(statement));
        }
        // Finalizing a null statement after a failed prepare does nothing. Success means stepping
        // ended at SQLITE_DONE; anything else records the query and SQLite's message.
        sqlite3_finalize(statement);
        if (rc == SQLITE_DONE) return true;
        problem = sql + " fails: " + sqlite3_errmsg(connection.Handle());
        return false;
    };
    std::vector<std::string> integrity;
    if (!rows("PRAGMA integrity_check", integrity)) return false;
    // A sound database answers with the single row "ok"; any other answer is listed line by line.
    if (integrity != std::vector<std::string>{"ok"}) {
        problem = "the database is damaged:";
        for (const std::string& line : integrity) problem += "\n  " + line;
        return false;
    }
    // Every schema table is read whole and sorted, so comparisons ignore row order and Between and
    // Difference can search the rows.
    for (int number = 0; number < kTableCount; ++number) {
        const std::string name = dvx::ToUtf8(FindTable(number)->name);
        std::vector<std::string>& table = tables[name];
        if (!rows("SELECT * FROM " + name, table)) return false;
        std::sort(table.begin(), table.end());
    }
    return true;
}

bool FaultTest::CheckRun(const std::string& what, const FaultCase& fault, long n, const Outcome& outcome,
                         const Tables& expected, Partly partly) {
    const std::string where = what + ", " + fault.name + ", N=" + std::to_string(n) + ": ";
    Tables after;
    std::string problem;
    if (!ReadWhole(after, problem)) {
        ADD_FAILURE() << where << problem;
        return false;
    }
    // A reported success must leave exactly the expected state.
    if (outcome.succeeded) {
        if (after != expected) {
            ADD_FAILURE() << where << "reported success, but the database does not hold its outcome:\n"
                          << Difference(expected, after);
            return false;
        }
        return true;
    }
    // A failure must have been reported to the user before its state is judged at all.
    if (!outcome.told) {
        ADD_FAILURE() << where << "failed without telling the user";
        return false;
    }
    // before_ is the state before the run, and a failure that leaves it or the full outcome is
    // whole. Otherwise a mix passes only when partly allows it and Between holds.
    const bool whole = after == before_ || after == expected;
    if (!whole && (partly == Partly::Never || !Between(before_, after, expected))) {
        ADD_FAILURE() << where << "failed half-way; against the state before:\n"
                      << Difference(before_, after) << "against the state after:\n"
                      << Difference(expected, after);
        return false;
    }
    return true;
}

bool FaultTest::CheckRetry(const std::string& what, const FaultCase& fault, long n, const Outcome& retry,
                           const Tables& expected) {
    const std::string where = what + ", " + fault.name + ", N=" + std::to_string(n) + ", done again: ";
    Tables after;
    std::string problem;
    // The retry runs on a disk that behaves, so it must succeed and reach the expected state,
    // whatever the faulted run left behind.
    if (!retry.succeeded) {
        ADD_FAILURE() << where << "fails although the disk behaves";
        return false;
    }
    if (!ReadWhole(after, problem)) {
        ADD_FAILURE() << where << problem;
        return false;
    }
    if (after != expected) {
        ADD_FAILURE() << where << "does not give the state after:\n" << Difference(expected, after);
        return false;
    }
    return true;
}

}  // namespace DorvexMobile::test
