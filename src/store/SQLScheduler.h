#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/String.h"
#include "store/SQLValue.h"
#include "store/Schema.h"
#include "store/SQLiteStatement.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Why a row was not written.
struct RowProblem {
    enum class Kind {
        None,
        WrongCount,  // values holds how many came, the table wants more or fewer
        NotANumber,  // the value at column is a number text that is no number
        Refused,     // SQLite refused the row (a duplicate key, say): code and text say why
    };
    Kind kind = Kind::None;
    std::size_t values = 0;
    std::size_t column = 0;
    int code = 0;
    dvx::String text;
};

// Writes many rows into the downloaded tables quickly, inside the caller's transaction (the
// import empties and refills the tables in one): each row goes through a cached prepared INSERT
// for its table with bound values. The caller commits or rolls back; rows not committed are
// dropped, as a cancelled download wants.
//
// A row that cannot be written (an invalid value, the wrong number of values, a duplicate key) is
// skipped alone and counted; AddRow returns false for it and LastProblem says why. A failure that
// loses the caller's transaction (a lock not given up within the busy timeout, a full disk, an I/O
// error), or rows given outside a transaction, mark the scheduler failed: every later AddRow
// returns false.
//
// The scheduler must be destroyed before its connection is closed, on the connection's thread.
class SQLScheduler {
public:
    explicit SQLScheduler(dvx::SQLite& connection);
    virtual ~SQLScheduler();
    SQLScheduler(const SQLScheduler&) = delete;
    SQLScheduler& operator=(const SQLScheduler&) = delete;

    // One row as values in column order.
    bool AddRow(int tableNumber, std::span<const SQLValue> values);
    bool AddRow(int tableNumber, std::initializer_list<SQLValue> values) {
        return AddRow(tableNumber, std::span<const SQLValue>(values.begin(), values.size()));
    }

    std::size_t RowsWritten() const noexcept { return written_; }
    std::size_t RowsSkipped() const noexcept { return skipped_; }
    // Skipped rows whose key another row already held: unlike a malformed row, the outcome
    // depends on the rows written before it.
    std::size_t RowsConflicting() const noexcept { return conflicting_; }
    // Why the last row AddRow skipped was skipped.
    const RowProblem& LastProblem() const noexcept { return problem_; }
    // The row id the last written row got.
    std::int64_t LastRowId() const noexcept;
    bool Failed() const noexcept { return failed_; }
    // SQLite's code and text for the failure that marked the scheduler failed (0 and empty if none).
    int FailureCode() const noexcept { return failureCode_; }
    const dvx::String& FailureText() const noexcept { return failureText_; }

private:
    bool Write(int tableNumber, std::span<const SQLValue> values);
    bool Bind(dvx::SQLiteStatement& statement, std::span<const SQLValue> values);
    bool Skip(RowProblem::Kind kind, std::size_t values, std::size_t column = 0);
    void Fail();
    void Fail(int code, const dvx::String& text);

    dvx::SQLite& connection_;
    std::size_t written_ = 0;
    std::size_t skipped_ = 0;
    std::size_t conflicting_ = 0;
    RowProblem problem_;
    bool failed_ = false;
    int failureCode_ = 0;
    dvx::String failureText_;
    std::array<dvx::SQLiteStatement, 10> inserts_;
};

}  // namespace DorvexMobile
