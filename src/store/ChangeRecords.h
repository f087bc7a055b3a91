#pragma once
#include "core/ChangeRecords.h"
#include "store/Schema.h"

namespace dvx {
class SQLiteStatement;
}

namespace DorvexMobile {

// Readers of one row of "SELECT * FROM <pending table>" into its record.
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagREPLY& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagNEWNOTE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagBILLABLE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagPROPCHANGE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagFORWARD& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagDELETE& record);

}  // namespace DorvexMobile
