#pragma once
#include <cstdint>
#include <variant>

#include "core/String.h"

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

// Whether two changes are the same in every field: the same row, read twice.
bool SameChange(const PendingChange& a, const PendingChange& b) noexcept;

// Display name of a kind for the pending-change manager: "Reply", "Note", "Propchange",
// "Forward", "Delete", and "General" for any other number.
const char16_t* KindName(int kind) noexcept;

// "Owner", "Department", "Status", "Priority", or "INVALID" for any other property code.
const char16_t* PropertyTitle(std::int32_t type) noexcept;

// The pending-change manager's number of each kind of change. Billing entries are 3 here, not
// their table's 6; RemoveChange knows both.
enum PendingAction : int {
    ACTION_BILLING = TABLE_BILLING,
    ACTION_REPLY = TABLE_REPLIES,
    ACTION_NOTE = TABLE_NEWNOTES,
    ACTION_PROPCHANGE = TABLE_PROPCHANGES,
    ACTION_FORWARD = TABLE_FORWARD,
    ACTION_DELETE = TABLE_DELETES,
};

// One queued change as the pending-change manager lists it.
struct PendingChangeEntry {
    PendingChange change;  // the row as it was read
    std::int32_t ticketid = -1;
    std::int32_t data = 0;   // billingid of a billing entry, type of a property change, else 0
    int action = 0;          // PendingAction
    dvx::String displayId;   // empty when the ticket is no longer in tickets
    dvx::String actionType;  // "Reply", "Note", "Forward", "Propchange", "Billing", "Delete"
    dvx::String dataText;    // what the "Data" column shows
    std::int32_t sentBy = 0;  // the process of a synchronisation whose upload carries it now, else 0
};

}  // namespace DorvexMobile
