#pragma once
#include <cstdint>
#include <string_view>

struct sqlite3_stmt;

namespace dvx {

// Owns one prepared statement; destroying it finalises the handle. Statements come from
// SQLite::Prepare (single use) or SQLite::PrepareCached (kept and re-run with new bindings).
class SQLiteStatement {
public:
    SQLiteStatement() noexcept = default;
    virtual ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;

    // Steps once. A row (100) or busy (5) gives true with done false; the end of the rows (101)
    // gives false with done false; any other answer gives false with done true. code receives
    // SQLite's answer. Without a handle: false, done and code unchanged.
    bool Step(bool& done, int& code);
    bool Step(bool& done) {
        int code = 0;
        return Step(done, code);
    }

    // Steps to the next row: true on a row; false at the end of the rows or on an error (failed
    // tells which). A busy answer, which SQLite gives after the busy timeout, is stepped again a
    // few times and then counts as an error, so a reader never spins on a lock forever.
    bool NextRow(bool& failed);

    // Column accessors for the current row; 0 / null without a handle. A text pointer stays valid
    // until the next step, reset or finalise; a NULL column gives null.
    int ColumnNumber(int column) const;
    std::int64_t ColumnInt64(int column) const;
    const char16_t* ColumnText(int column) const;
    int ColumnCount() const;

    // Bindings for statements with parameters (1-based). Texts are copied by SQLite.
    // Return SQLite's result code (0 on success).
    int BindInt(int parameter, std::int64_t value);
    int BindText(int parameter, std::u16string_view text);
    int BindUtf8(int parameter, std::string_view utf8);
    int BindNull(int parameter);

    // Makes the statement ready to run again; bindings are kept. Returns the last step's code.
    int Reset();
    void Finalise() noexcept;

    bool IsPrepared() const noexcept { return handle_ != nullptr; }
    sqlite3_stmt* Handle() const noexcept { return handle_; }
    // Takes ownership of handle, finalising the one held before.
    void Adopt(sqlite3_stmt* handle) noexcept;

private:
    sqlite3_stmt* handle_ = nullptr;
};

}  // namespace dvx
