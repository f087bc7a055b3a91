#pragma once
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "FaultVfs.h"
#include "TempDir.h"
#include "core/String.h"

namespace DorvexMobile::test {

// The databases the program meets: new ones are created with a write-ahead log; a file made
// before that, or elsewhere, keeps its rollback journal. A download larger than the page cache
// writes pages out before its commit (into the log, or into the file after the journal), which
// a tiny cache brings about with a few tickets.
struct DatabaseKind {
    const char* name;
    const char* setup;  // SQL run on the new database
};
extern const std::vector<DatabaseKind> kDatabaseKinds;
std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info);
void PrintTo(const DatabaseKind& kind, std::ostream* os);

// One way the disk lets the program down.
struct FaultCase {
    const char* name;
    dvx::test::FaultOperation operation;
    int code;
    bool persistent;
};
extern const std::vector<FaultCase> kFaultCases;

// Every row of every table, one text per row ("a|b|NULL"), rows sorted, keyed by table name.
using Tables = std::map<std::string, std::vector<std::string>>;
// What differs between two states, table by table; empty when they are equal.
std::string Difference(const Tables& expected, const Tables& actual);

// A database with a few downloaded tickets and one queued change of every kind, copied afresh
// for every run of an operation, with the fault VFS as the default for the whole test.
//
// CountDown runs the operation once without faults (its outcome is the state to expect), then
// for every fault case with N = 1, 2, ... until the operation passes its Nth call untouched:
// fresh copy, arm, run, disarm, and judge. Whatever happened, the database must then open with
// the program's own connection and pass "PRAGMA integrity_check", and hold either the state
// before or the state after the operation, never a mix: so a change queued earlier is never
// lost. An operation that reports success must have left the state after; one that fails must
// have told the user (the run function returns what the operation's contract says), and doing
// it again without the fault must then give the state after. An operation whose rows stand
// alone (the flush removes each accepted change by itself) may fail part-way: then each row
// that differs is as before or as after.
class FaultTest : public ::testing::TestWithParam<DatabaseKind> {
protected:
    // The outcome of one run: whether the operation reported success, and whether the user was
    // told of a failure in the way the operation's contract wants (ignored on success).
    struct Outcome {
        bool succeeded = false;
        bool told = false;
    };

    void SetUp() override;
    void TearDown() override;

    // Replaces the database with a copy of the starting state.
    void Fresh();
    // Runs SQL on the starting state; fails the test on an error.
    void Prepare(const std::string& sql);
    // Opens the database as the program does, checks it, and reads it; false with problem set
    // when it does not open or is damaged.
    bool ReadWhole(Tables& tables, std::string& problem) const;

    // Whether a failed run may leave some rows changed and others not.
    enum class Partly { Never, RowByRow };

    template <class Operation>
    void CountDown(const std::string& what, Operation run, Tables* expectedOut = nullptr,
                   Partly partly = Partly::Never);

    dvx::test::IsolatedProfile profile_;
    dvx::test::TempDir dir_;
    dvx::String dbPath_;
    std::string templatePath_;
    Tables before_;
    dvx::test::FaultVfs vfs_;

private:
    bool CheckRun(const std::string& what, const FaultCase& fault, long n, const Outcome& outcome,
                  const Tables& expected, Partly partly);
    bool CheckRetry(const std::string& what, const FaultCase& fault, long n, const Outcome& retry,
                    const Tables& expected);
};

template <class Operation>
void FaultTest::CountDown(const std::string& what, Operation run, Tables* expectedOut, Partly partly) {
    std::string problem;
    Fresh();
    ASSERT_TRUE(ReadWhole(before_, problem)) << problem;
    Fresh();
    const Outcome clean = run();
    ASSERT_TRUE(clean.succeeded) << what << " fails without any fault";
    Tables expected;
    ASSERT_TRUE(ReadWhole(expected, problem)) << what << ": " << problem;
    ASSERT_NE(expected, before_) << what << " changed nothing";
    if (expectedOut) *expectedOut = expected;

    // A safety net: a few tickets take a few hundred calls at most.
    constexpr long kMostCalls = 5000;
    for (const FaultCase& fault : kFaultCases) {
        for (long n = 1; n <= kMostCalls; ++n) {
            Fresh();
            vfs_.Arm(fault.operation, n, fault.code, fault.persistent);
            const Outcome outcome = run();
            const bool fired = vfs_.Fired();
            vfs_.Disarm();
            if (!CheckRun(what, fault, n, outcome, expected, partly)) break;
            // what the user does next: the same again, once the disk behaves
            if (!outcome.succeeded && !CheckRetry(what, fault, n, run(), expected)) break;
            if (!fired) {
                EXPECT_TRUE(outcome.succeeded) << what << ", " << fault.name << ", N=" << n
                                               << ": failed although no call failed";
                break;
            }
            EXPECT_LT(n, kMostCalls) << what << ", " << fault.name << ": never completes";
        }
    }
}

}  // namespace DorvexMobile::test
