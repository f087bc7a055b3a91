#pragma once
#include <span>

#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Table numbers, used by the generic change-queue operations and the upload results.
// 0 to 3 mirror the last download; 4 to 9 queue the user's changes until the next upload.
enum TableNumber : int {
    TABLE_TICKETS = 0,
    TABLE_TICKETPOSTS = 1,
    TABLE_NOTES = 2,
    TABLE_BILLING = 3,
    TABLE_REPLIES = 4,
    TABLE_NEWNOTES = 5,
    TABLE_BILLABLE = 6,
    TABLE_PROPCHANGES = 7,
    TABLE_FORWARD = 8,
    TABLE_DELETES = 9,
};
inline constexpr int kTableCount = 10;

struct TableInfo {
    const char16_t* name;
    const char16_t* keyColumn;  // identifies a row for deletion
    const char16_t* createTemplate;  // "%s" filled with the name, the columns, the composite key
    std::span<const char16_t* const> columns;  // in the table's order
    std::span<const char16_t* const> compositeKey;  // empty unless the key has two columns
};

// The table of a number; null outside 0 to 9.
const TableInfo* FindTable(int number) noexcept;
// Name and key column of a table number; false outside 0 to 9.
bool TableOf(int number, const char16_t*& name, const char16_t*& keyColumn) noexcept;
// Position of column in table, or -1.
int ColumnPosition(const TableInfo& table, std::u16string_view column) noexcept;
// The table's CREATE TABLE statement.
dvx::String CreateStatement(const TableInfo& table);

// Creates the ten tables in their order, each with its own statement; stops at the first failure.
bool CreateTables(dvx::SQLite& connection);

inline constexpr int kTicketColumnCount = 36;

}  // namespace DorvexMobile
