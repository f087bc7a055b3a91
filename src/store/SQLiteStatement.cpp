/*
 * Owns one sqlite3_stmt and finalises it on every path that drops it: the destructor, Finalise,
 * Adopt of a different handle, and move assignment. Every accessor and binder turns a missing
 * handle into a neutral answer: 0, null, SQLITE_MISUSE, or SQLITE_OK for Reset. Callers step with
 * Step or NextRow, read columns while on a row, then Reset to run again with the same bindings or
 * Finalise.
 */
#include "store/SQLiteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace dvx {
namespace {

// SQLite answers busy only after the connection's busy timeout; a writer finishing just then
// gets a few more chances before the read counts as failed.
constexpr int kBusyRetries = 2;

}  // namespace

SQLiteStatement::~SQLiteStatement() { Finalise(); }

// The moved-from object is left empty, so its destructor finalises nothing.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    // Adopt finalises this object's old handle before taking the other's.
    if (this != &other) Adopt(std::exchange(other.handle_, nullptr));
    return *this;
}

bool SQLiteStatement::Step(bool& done, int& code) {
    if (!handle_) return false;
    code = sqlite3_step(handle_);
    switch (code) {
        case SQLITE_ROW:
        // A busy answer looks like a row to the caller; only code tells them apart.
        case SQLITE_BUSY:
            done = false;
            return true;
        case SQLITE_DONE:
            done = false;
            return false;
        default:
            done = true;
            return false;
    }
}

bool SQLiteStatement::NextRow(bool& failed) {
    failed = false;
    if (!handle_) return false;
    // With kBusyRetries at 2, a statement that keeps answering busy is stepped three times in all
    // (busy = 0, 1, 2) before it fails.
    for (int busy = 0;; ++busy) {
        const int code = sqlite3_step(handle_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        // Any answer other than row, done or busy fails at once without a retry.
        if (code != SQLITE_BUSY || busy == kBusyRetries) {
            failed = true;
            return false;
        }
    }
}

int SQLiteStatement::ColumnNumber(int column) const {
    return handle_ ? sqlite3_column_int(handle_, column) : 0;
}

std::int64_t SQLiteStatement::ColumnInt64(int column) const {
    return handle_ ? sqlite3_column_int64(handle_, column) : 0;
}

const char16_t* SQLiteStatement::ColumnText(int column) const {
    return handle_ ? static_cast<const char16_t*>(sqlite3_column_text16(handle_, column)) : nullptr;
}

int SQLiteStatement::ColumnCount() const { return handle_ ? sqlite3_column_count(handle_) : 0; }

int SQLiteStatement::BindInt(int parameter, std::int64_t value) {
    return handle_ ? sqlite3_bind_int64(handle_, parameter, value) : SQLITE_MISUSE;
}

int SQLiteStatement::BindText(int parameter, std::u16string_view text) {
    if (!handle_) return SQLITE_MISUSE;
    // An empty view may carry a null pointer, which SQLite would store as NULL.
    const char16_t* data = text.empty() ? u"" : text.data();
    // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes SQLite copy the text, so
    // the view need only live for the call.
    return sqlite3_bind_text16(handle_, parameter, data, static_cast<int>(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

int SQLiteStatement::BindUtf8(int parameter, std::string_view utf8) {
    if (!handle_) return SQLITE_MISUSE;
    const char* data = utf8.empty() ? "" : utf8.data();
    return sqlite3_bind_text(handle_, parameter, data, static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

int SQLiteStatement::BindNull(int parameter) {
    return handle_ ? sqlite3_bind_null(handle_, parameter) : SQLITE_MISUSE;
}

int SQLiteStatement::Reset() { return handle_ ? sqlite3_reset(handle_) : SQLITE_OK; }

void SQLiteStatement::Finalise() noexcept {
    // handle_ is cleared so a second Finalise, or the destructor, does nothing.
    if (handle_) sqlite3_finalize(handle_);
    handle_ = nullptr;
}

void SQLiteStatement::Adopt(sqlite3_stmt* handle) noexcept {
    // Adopting the handle already held keeps it alive; adopting null just finalises the old one.
    if (handle_ && handle_ != handle) sqlite3_finalize(handle_);
    handle_ = handle;
}

}  // namespace dvx
