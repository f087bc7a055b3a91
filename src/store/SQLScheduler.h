#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/String.h"
#include "store/SQLValue.h"
#include "store/Schema.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Writes many rows into the downloaded tables quickly: each row goes through a cached prepared
// INSERT for its table with bound values, and rows are committed in batches whose statement
// text (had each row been written as "INSERT INTO t VALUES (...);", two bytes a character)
// stays below the capacity. A batch is committed by the add that would reach the capacity, by
// Flush, and never by the destructor: rows not flushed are dropped, as a cancelled download
// wants.
//
// Inside a transaction of the caller's (the import empties and refills the tables in one), the
// scheduler opens no transaction of its own: it only writes, and the caller commits or rolls back.
//
// A row that cannot be written (an invalid value, the wrong number of values, a duplicate key) is
// skipped alone and counted; Add returns false for it. A failure that loses the whole batch or
// the caller's transaction (a lock not given up within the busy timeout, a full disk, an I/O
// error) marks the scheduler failed: every later Add and Flush returns false.
//
// The scheduler must be destroyed before its connection is closed, on the connection's thread.
class SQLScheduler {
public:
    static constexpr std::size_t kMaxCapacity = 102400;
    // The capacity for a download: a quarter of the available memory, at most 102400 bytes.
    static std::size_t CapacityFor(std::uint64_t availableMemory) noexcept;

    SQLScheduler(dvx::SQLite& connection, std::size_t capacity);
    virtual ~SQLScheduler();
    SQLScheduler(const SQLScheduler&) = delete;
    SQLScheduler& operator=(const SQLScheduler&) = delete;

    // One row given as the text of an INSERT's VALUES clause: integers (optionally signed), NULL,
    // and texts between single quotes with each quote inside doubled.
    bool Add(int tableNumber, std::u16string_view valuesText);
    bool Add(int tableNumber, const dvx::String& valuesText) { return Add(tableNumber, valuesText.View()); }
    bool Add(int tableNumber, const char16_t* valuesText) {
        return Add(tableNumber, std::u16string_view(valuesText ? valuesText : u""));
    }

    // One row as values in column order; the fastest path.
    bool AddRow(int tableNumber, std::span<const SQLValue> values);
    bool AddRow(int tableNumber, std::initializer_list<SQLValue> values) {
        return AddRow(tableNumber, std::span<const SQLValue>(values.begin(), values.size()));
    }

    // Commits the rows written since the last flush (inside the caller's transaction there is
    // nothing to commit). False when the scheduler has failed or the commit fails.
    bool Flush();

    std::size_t Capacity() const noexcept { return capacity_; }
    std::size_t HeldBytes() const noexcept { return held_; }
    std::size_t RowsWritten() const noexcept { return written_; }
    std::size_t RowsSkipped() const noexcept { return skipped_; }
    // Skipped rows whose key another row already held: unlike a malformed row, the outcome
    // depends on the rows written before it.
    std::size_t RowsConflicting() const noexcept { return conflicting_; }
    // The row id the last written row got.
    std::int64_t LastRowId() const noexcept;
    bool Failed() const noexcept { return failed_; }
    // SQLite's code and text for the failure that marked the scheduler failed (0 and empty if none).
    int FailureCode() const noexcept { return failureCode_; }
    const dvx::String& FailureText() const noexcept { return failureText_; }

private:
    bool Schedule(int tableNumber, std::size_t valuesChars, std::span<const SQLValue> values, bool valid);
    bool BeginBatch();
    bool Write(int tableNumber, std::span<const SQLValue> values);
    bool Bind(dvx::SQLiteStatement& statement, std::span<const SQLValue> values);
    void Fail();
    void Fail(int code, const dvx::String& text);

    dvx::SQLite& connection_;
    std::size_t capacity_;
    std::size_t held_ = 0;
    std::size_t written_ = 0;
    std::size_t skipped_ = 0;
    std::size_t conflicting_ = 0;
    bool batchOpen_ = false;
    bool failed_ = false;
    int failureCode_ = 0;
    dvx::String failureText_;
    std::array<dvx::SQLiteStatement, 10> inserts_;
    // The batch's own transaction, outside one of the caller's; rolled back unless committed.
    std::optional<dvx::SQLiteTransaction> batch_;
    // scratch for Add: unescaped texts and the parsed values of one row
    std::u16string scratch_;
    std::vector<SQLValue> values_;
};

}  // namespace DorvexMobile
