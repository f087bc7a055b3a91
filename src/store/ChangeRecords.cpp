/*
 * Fills each pending-change record from one row of SELECT * on its table, reading columns by
 * position. The positions follow the order in which ValuesWriter writes each record's fields, so
 * both sides change together.
 */
#include "store/ChangeRecords.h"

#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

// A null pointer from ColumnText becomes empty text, so text fields never hold a null string.
dvx::String TextOf(const dvx::SQLiteStatement& statement, int column) {
    const char16_t* text = statement.ColumnText(column);
    return dvx::String(text ? text : u"");
}

}  // namespace

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagREPLY& record) {
    // Every overload reads ticketid from column 0, the column the queue's queries filter on.
    record.ticketid = statement.ColumnNumber(0);
    record.contents = TextOf(statement, 1);
    record.filename = TextOf(statement, 2);
    record.hw_filename = TextOf(statement, 3);
}

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagNEWNOTE& record) {
    record.ticketid = statement.ColumnNumber(0);
    record.contents = TextOf(statement, 1);
    record.type = statement.ColumnNumber(2);
}

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagBILLABLE& record) {
    record.ticketid = statement.ColumnNumber(0);
    record.billingid = statement.ColumnNumber(1);
    record.workerid = statement.ColumnNumber(2);
    record.timespent = statement.ColumnNumber(3);
    record.timebillable = statement.ColumnNumber(4);
    record.notes = TextOf(statement, 5);
}

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagPROPCHANGE& record) {
    record.ticketid = statement.ColumnNumber(0);
    record.data = statement.ColumnNumber(1);
    record.type = statement.ColumnNumber(2);
}

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagFORWARD& record) {
    record.ticketid = statement.ColumnNumber(0);
    record.fwdto = TextOf(statement, 1);
    record.contents = TextOf(statement, 2);
    // Only a stored 1 sets quote; any other number reads as false.
    record.quote = statement.ColumnNumber(3) == 1;
}

void ReadPendingRow(const dvx::SQLiteStatement& statement, tagDELETE& record) {
    record.ticketid = statement.ColumnNumber(0);
}

}  // namespace DorvexMobile
