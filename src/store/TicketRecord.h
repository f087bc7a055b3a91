#pragma once
#include <cstdint>
#include <string_view>

#include "core/String.h"

namespace dvx {
class SQLiteStatement;
}

namespace DorvexMobile {

// The in-memory copy of one tickets row, fields in the table's column order.
struct TicketRecord {
    std::int32_t ticketid = -1;
    dvx::String ticketdisplayid;
    bool isnew = false;
    std::int32_t departmentid = -1;
    std::int32_t ticketstatusid = -1;
    std::int32_t priorityid = -1;
    std::int32_t emailqueueid = -1;
    std::int32_t userid = -1;
    std::int32_t ownerstaffid = -1;
    dvx::String fullname;
    dvx::String email;
    dvx::String lastreplier;
    dvx::String subject;
    std::int32_t dateline = 0;
    dvx::String displaydate;
    std::int32_t lastactivity = 0;
    std::int32_t laststaffreplytime = 0;
    std::int32_t slaplanid = -1;
    std::int32_t ticketslaplanid = -1;
    std::int32_t duetime = 0;
    std::int32_t totalreplies = 0;
    dvx::String ipaddress;
    std::int32_t flagtype = 0;
    bool hasnotes = false;
    bool hasattachments = false;
    bool isemailed = false;
    bool edited = false;
    std::int32_t editedbystaffid = -1;
    std::int32_t editeddateline = 0;
    std::int32_t creator = 2;
    bool hasdraft = false;
    bool hasbilling = false;
    bool isphonecall = false;
    bool isescalated = false;
    dvx::String phoneno;
    bool wantatt = false;
};

// Resets record to its fresh values, then fills it from the statement's current row by column
// position (flags are true exactly when the column reads 1).
void ReadTicketRow(const dvx::SQLiteStatement& statement, TicketRecord& record);

// The fields of a tickets row that a printed listing shows, as SQLite holds them: texts are UTF-8
// views into the statement's row, so a long listing makes no copy of a text it only prints. They
// stay valid until the next step, or until the row is read as UTF-16 (ReadTicketRow), which
// converts the values in place. A NULL text reads as empty. Any other field a listing goes by is
// read alone (SQLiteStatement::ColumnNumber at TicketColumnPosition), only when it is needed.
struct TicketListFields {
    std::string_view ticketdisplayid;
    std::int32_t ticketstatusid = -1;
    std::int32_t priorityid = -1;
    std::int32_t ownerstaffid = -1;
    std::string_view subject;
};

// Fills fields from the statement's current row of a SELECT * over tickets.
void ReadTicketListFields(const dvx::SQLiteStatement& statement, TicketListFields& fields);

// The position of a tickets column in a row of SELECT * over tickets; -1 for no such column.
int TicketColumnPosition(std::u16string_view column);

}  // namespace DorvexMobile
