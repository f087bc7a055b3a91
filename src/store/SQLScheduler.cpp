#include "store/SQLScheduler.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/SQLite.h"
#include "store/Schema.h"
#include "store/SqlText.h"

namespace DorvexMobile {
namespace {

// Characters of "INSERT INTO " + " VALUES (" + ");" around the table name and the values.
constexpr std::size_t kStatementFrame = 12 + 9 + 2;

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }

std::size_t DigitsOf(std::int64_t value) {
    std::size_t digits = value < 0 ? 2 : 1;
    for (std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
         m >= 10; m /= 10) {
        ++digits;
    }
    return digits;
}

// Characters the values would take in statement text.
std::size_t ValuesChars(std::span<const SQLValue> values) {
    std::size_t chars = values.empty() ? 0 : values.size() - 1;
    for (const SQLValue& v : values) {
        switch (v.kind()) {
            case SQLValue::Kind::Null: chars += 4; break;
            case SQLValue::Kind::Integer: chars += DigitsOf(v.integer()); break;
            case SQLValue::Kind::Text: chars += v.text16().size() + 2; break;
            case SQLValue::Kind::Utf8Text: chars += v.text8().size() + 2; break;
            case SQLValue::Kind::NumberText: chars += v.text16().size(); break;
            case SQLValue::Kind::Utf8NumberText: chars += v.text8().size(); break;
        }
    }
    return chars;
}

// Splits a VALUES text into values; texts are unescaped into scratch, which must not grow
// meanwhile (it is reserved to the text's length first). False for anything malformed.
bool ParseValues(std::u16string_view text, std::u16string& scratch, std::vector<SQLValue>& values) {
    values.clear();
    scratch.clear();
    scratch.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == u'\'') {
            const std::size_t start = scratch.size();
            ++i;
            for (;;) {
                if (i == n) return false;  // unterminated literal
                if (text[i] == u'\'') {
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        scratch += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                scratch += text[i++];
            }
            values.push_back(SQLValue::Text(std::u16string_view(scratch).substr(start)));
            while (i < n && IsBlank(text[i])) ++i;
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != u',') ++i;
            std::u16string_view token = text.substr(start, i - start);
            while (!token.empty() && IsBlank(token.back())) token.remove_suffix(1);
            std::int64_t number = 0;
            if (token.size() == 4 && (token[0] | 0x20) == u'n' && (token[1] | 0x20) == u'u' &&
                (token[2] | 0x20) == u'l' && (token[3] | 0x20) == u'l') {
                values.push_back(SQLValue::Null());
            } else if (ParseInteger(token, number)) {
                values.push_back(SQLValue::Integer(number));
            } else {
                return false;
            }
        }
        if (i == n) return true;
        if (text[i] != u',') return false;
        ++i;
    }
}

}  // namespace

std::size_t SQLScheduler::CapacityFor(std::uint64_t availableMemory) noexcept {
    return static_cast<std::size_t>(std::min<std::uint64_t>(availableMemory / 4, kMaxCapacity));
}

SQLScheduler::SQLScheduler(dvx::SQLite& connection, std::size_t capacity)
    : connection_(connection), capacity_(capacity) {}

SQLScheduler::~SQLScheduler() = default;  // a batch not flushed is rolled back with its transaction

bool SQLScheduler::Add(int tableNumber, std::u16string_view valuesText) {
    const bool valid = ParseValues(valuesText, scratch_, values_);
    return Schedule(tableNumber, valuesText.size(), values_, valid);
}

bool SQLScheduler::AddRow(int tableNumber, std::span<const SQLValue> values) {
    return Schedule(tableNumber, ValuesChars(values), values, true);
}

bool SQLScheduler::Schedule(int tableNumber, std::size_t valuesChars, std::span<const SQLValue> values, bool valid) {
    const TableInfo* table = FindTable(tableNumber);
    if (!table || failed_) return false;
    const std::size_t size = (kStatementFrame + std::char_traits<char16_t>::length(table->name) + valuesChars) * 2;
    if (held_ + size < capacity_) {
        held_ += size;
    } else {
        if (held_ > 0 && !Flush()) return false;
        held_ = size;
    }
    if (!valid || values.size() != table->columns.size()) {
        ++skipped_;
        return false;
    }
    if (!BeginBatch()) return false;
    return Write(tableNumber, values);
}

bool SQLScheduler::BeginBatch() {
    if (batchOpen_) return true;
    if (!connection_.InTransaction()) {
        batch_.emplace(connection_);
        if (!batch_->Active()) {
            Fail();
            batch_.reset();
            return false;
        }
    }
    batchOpen_ = true;
    return true;
}

bool SQLScheduler::Write(int tableNumber, std::span<const SQLValue> values) {
    dvx::SQLiteStatement& insert = inserts_[static_cast<std::size_t>(tableNumber)];
    if (!insert.IsPrepared()) {
        const TableInfo& table = *FindTable(tableNumber);
        std::u16string sql = u"INSERT INTO ";
        sql += table.name;
        sql += u" VALUES (";
        for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i ? u",?" : u"?";
        sql += u')';
        if (connection_.PrepareCached(sql.c_str(), insert) != SQLITE_OK) {
            Fail();  // the table itself is missing or broken: no row of it can be written
            return false;
        }
    }
    if (!Bind(insert, values)) {
        ++skipped_;
        return false;
    }
    const int rc = sqlite3_step(insert.Handle());
    sqlite3_reset(insert.Handle());
    if (rc == SQLITE_DONE) {
        ++written_;
        return true;
    }
    // A bad row undoes itself alone; anything else (locks, I/O, a full disk) is no fault of
    // the row and must not pass as a skipped one.
    const int primary = rc & 0xff;
    if ((primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH || primary == SQLITE_TOOBIG) &&
        connection_.InTransaction()) {
        ++skipped_;
        if (primary == SQLITE_CONSTRAINT) ++conflicting_;
        return false;
    }
    if (!connection_.InTransaction()) batchOpen_ = false;
    Fail();
    return false;
}

std::int64_t SQLScheduler::LastRowId() const noexcept { return sqlite3_last_insert_rowid(connection_.Handle()); }

bool SQLScheduler::Bind(dvx::SQLiteStatement& statement, std::span<const SQLValue> values) {
    sqlite3_stmt* handle = statement.Handle();
    int parameter = 1;
    for (const SQLValue& v : values) {
        std::int64_t number = 0;
        int rc = SQLITE_OK;
        // The values outlive the step that reads them, so SQLite need not copy the texts.
        switch (v.kind()) {
            case SQLValue::Kind::Null: rc = sqlite3_bind_null(handle, parameter); break;
            case SQLValue::Kind::Integer: rc = sqlite3_bind_int64(handle, parameter, v.integer()); break;
            case SQLValue::Kind::Text:
                rc = sqlite3_bind_text16(handle, parameter, v.text16().empty() ? u"" : v.text16().data(),
                                         static_cast<int>(v.text16().size() * sizeof(char16_t)), SQLITE_STATIC);
                break;
            case SQLValue::Kind::Utf8Text:
                rc = sqlite3_bind_text(handle, parameter, v.text8().empty() ? "" : v.text8().data(),
                                       static_cast<int>(v.text8().size()), SQLITE_STATIC);
                break;
            case SQLValue::Kind::NumberText:
                if (!ParseInteger(v.text16(), number)) return false;
                rc = sqlite3_bind_int64(handle, parameter, number);
                break;
            case SQLValue::Kind::Utf8NumberText:
                if (!ParseInteger(v.text8(), number)) return false;
                rc = sqlite3_bind_int64(handle, parameter, number);
                break;
        }
        if (rc != SQLITE_OK) return false;
        ++parameter;
    }
    return true;
}

bool SQLScheduler::Flush() {
    if (failed_) return false;
    held_ = 0;
    if (!batchOpen_) return true;
    batchOpen_ = false;
    if (!batch_) {
        // the caller's transaction must still be there for the rows to count
        if (connection_.InTransaction()) return true;
        Fail();
        return false;
    }
    const bool committed = batch_->Commit();
    if (!committed) Fail(batch_->CommitFailureCode(), batch_->CommitFailureText());
    batch_.reset();
    return committed;
}

void SQLScheduler::Fail(int code, const dvx::String& text) {
    failed_ = true;
    failureCode_ = code;
    try {
        failureText_ = text;
    } catch (...) {
        // the code alone still tells what went wrong
    }
}

void SQLScheduler::Fail() {
    failed_ = true;
    failureCode_ = connection_.ErrorCode();
    const char16_t* text = connection_.ErrorText();
    try {
        failureText_ = dvx::String(text ? text : u"");
    } catch (...) {
        // the code alone still tells what went wrong
    }
}

}  // namespace DorvexMobile
