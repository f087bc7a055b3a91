#include "store/SQLScheduler.h"

#include <sqlite3.h>

#include <string>

#include "store/SQLite.h"
#include "store/Schema.h"

namespace DorvexMobile {
namespace {

// Binds a number text as SQL reads it unquoted: an integer as one; a real as its text, which the
// column's numeric affinity turns into the value SQLite gives the literal. False for no number.
template <typename Char>
bool BindNumber(sqlite3_stmt* handle, int parameter, std::basic_string_view<Char> text, int& rc) {
    std::int64_t integer = 0;
    std::basic_string_view<Char> literal;
    switch (ReadNumber(text, integer, literal)) {
        case NumberForm::Integer: rc = sqlite3_bind_int64(handle, parameter, integer); return true;
        case NumberForm::Real:
            if constexpr (sizeof(Char) == 1) {
                rc = sqlite3_bind_text(handle, parameter, literal.data(), static_cast<int>(literal.size()),
                                       SQLITE_STATIC);
            } else {
                rc = sqlite3_bind_text16(handle, parameter, literal.data(),
                                         static_cast<int>(literal.size() * sizeof(Char)), SQLITE_STATIC);
            }
            return true;
        case NumberForm::Invalid: break;
    }
    return false;
}

}  // namespace

SQLScheduler::SQLScheduler(dvx::SQLite& connection) : connection_(connection) {}

SQLScheduler::~SQLScheduler() = default;

bool SQLScheduler::AddRow(int tableNumber, std::span<const SQLValue> values) {
    const TableInfo* table = FindTable(tableNumber);
    if (!table || failed_) return false;
    if (!connection_.InTransaction()) {
        // Each row would commit on its own, and a cancel could not take them back.
        Fail(SQLITE_MISUSE, u"Rows are written only inside a transaction.");
        return false;
    }
    if (values.size() != table->columns.size()) return Skip(RowProblem::Kind::WrongCount, values.size());
    return Write(tableNumber, values);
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
    if (!Bind(insert, values)) return false;
    const int rc = sqlite3_step(insert.Handle());
    if (rc == SQLITE_DONE) {
        sqlite3_reset(insert.Handle());
        ++written_;
        return true;
    }
    // A bad row undoes itself alone; anything else (locks, I/O, a full disk) is no fault of
    // the row and must not pass as a skipped one.
    const int primary = rc & 0xff;
    if ((primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH || primary == SQLITE_TOOBIG) &&
        connection_.InTransaction()) {
        Skip(RowProblem::Kind::Refused, values.size());
        problem_.code = connection_.ErrorCode();
        const char16_t* text = connection_.ErrorText();
        try {
            problem_.text = dvx::String(text ? text : u"");
        } catch (...) {
            // the code alone still tells what went wrong
        }
        sqlite3_reset(insert.Handle());
        if (primary == SQLITE_CONSTRAINT) ++conflicting_;
        return false;
    }
    Fail();
    sqlite3_reset(insert.Handle());
    return false;
}

std::int64_t SQLScheduler::LastRowId() const noexcept { return sqlite3_last_insert_rowid(connection_.Handle()); }

bool SQLScheduler::Bind(dvx::SQLiteStatement& statement, std::span<const SQLValue> values) {
    sqlite3_stmt* handle = statement.Handle();
    int parameter = 1;
    for (const SQLValue& v : values) {
        int rc = SQLITE_OK;
        bool number = true;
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
            case SQLValue::Kind::NumberText: number = BindNumber(handle, parameter, v.text16(), rc); break;
            case SQLValue::Kind::Utf8NumberText: number = BindNumber(handle, parameter, v.text8(), rc); break;
        }
        if (!number) return Skip(RowProblem::Kind::NotANumber, values.size(), static_cast<std::size_t>(parameter - 1));
        if (rc != SQLITE_OK) {
            Skip(RowProblem::Kind::Refused, values.size(), static_cast<std::size_t>(parameter - 1));
            problem_.code = rc;
            try {
                problem_.text = dvx::String::FromUtf8(sqlite3_errstr(rc));
            } catch (...) {
                // the code alone still tells what went wrong
            }
            return false;
        }
        ++parameter;
    }
    return true;
}

bool SQLScheduler::Skip(RowProblem::Kind kind, std::size_t values, std::size_t column) {
    ++skipped_;
    problem_ = RowProblem();
    problem_.kind = kind;
    problem_.values = values;
    problem_.column = column;
    return false;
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
