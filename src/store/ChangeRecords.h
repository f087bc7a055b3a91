#pragma once
#include <cstdint>
#include <variant>

#include "core/String.h"
#include "store/Schema.h"

namespace dvx {
class SQLiteStatement;
}

namespace DorvexMobile {

// The six kinds of pending change, one record each, fields in column order. Texts hold what
// the user typed; the store quotes them when it writes them.

struct tagREPLY {  // replies
    std::int32_t ticketid = -1;
    dvx::String contents;
    dvx::String filename;     // attached file's path, empty when none
    dvx::String hw_filename;  // handwriting picture's path, empty when none
};

struct tagNEWNOTE {  // newnotes
    std::int32_t ticketid = -1;
    dvx::String contents;
    std::int32_t type = 2;  // 0 ticket note, 1 user note, 2 not chosen yet
};

struct tagBILLABLE {  // billable, keyed by ticketid and billingid
    std::int32_t ticketid = -1;
    std::int32_t billingid = -1;
    std::int32_t workerid = -1;
    std::int32_t timespent = 0;     // minutes
    std::int32_t timebillable = 0;  // minutes
    dvx::String notes;
};

// Property types of tagPROPCHANGE.
enum PropertyType : std::int32_t {
    PROPERTY_OWNER = 0,
    PROPERTY_DEPARTMENT = 1,
    PROPERTY_STATUS = 2,
    PROPERTY_PRIORITY = 3,
    PROPERTY_NONE = 4,
};

struct tagPROPCHANGE {  // propchanges, keyed by ticketid and type
    std::int32_t ticketid = -1;
    std::int32_t data = 0;  // the new id; for the owner 0 means unassigned
    std::int32_t type = PROPERTY_NONE;
};

struct tagFORWARD {  // forward
    std::int32_t ticketid = -1;
    dvx::String fwdto;
    dvx::String contents;
    bool quote = false;
};

struct tagDELETE {  // deletes
    std::int32_t ticketid = -1;
};

using PendingChange = std::variant<tagREPLY, tagNEWNOTE, tagBILLABLE, tagPROPCHANGE, tagFORWARD, tagDELETE>;

// The change's kind: its table number, 4 to 9.
int KindOf(const PendingChange& change) noexcept;

// Display name of a kind for the pending-change manager: "Reply", "Note", "Propchange",
// "Forward", "Delete", and "General" for any other number.
const char16_t* KindName(int kind) noexcept;

// Readers of one row of "SELECT * FROM <pending table>" into its record.
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagREPLY& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagNEWNOTE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagBILLABLE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagPROPCHANGE& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagFORWARD& record);
void ReadPendingRow(const dvx::SQLiteStatement& statement, tagDELETE& record);

}  // namespace DorvexMobile
