#pragma once
#include <string_view>

#include "core/TicketRecord.h"

namespace dvx {
class SQLiteStatement;
}

namespace DorvexMobile {

// Resets record to its fresh values, then fills it from the statement's current row by column
// position (flags are true exactly when the column reads 1).
void ReadTicketRow(const dvx::SQLiteStatement& statement, TicketRecord& record);

// Fills fields from the statement's current row of a SELECT * over tickets. The texts are UTF-8
// views into the statement's row: they stay valid until the next step, or until the row is read as
// UTF-16 (ReadTicketRow), which converts the values in place. Any other field a listing goes by is
// read alone (SQLiteStatement::ColumnNumber at TicketColumnPosition), only when it is needed.
void ReadTicketListFields(const dvx::SQLiteStatement& statement, TicketListFields& fields);

// The position of a tickets column in a row of SELECT * over tickets; -1 for no such column.
int TicketColumnPosition(std::u16string_view column);

}  // namespace DorvexMobile
