#pragma once
#include <span>

#include "core/ChangeRecords.h"
#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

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
