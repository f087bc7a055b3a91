#pragma once
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// Result types: 4 to 9 are the pending tables' numbers.
enum ResultType : std::int32_t {
    kResultReply = 4,
    kResultNote = 5,
    kResultBilling = 6,
    kResultPropChange = 7,
    kResultForward = 8,
    kResultDelete = 9,
    kResultAttachment = 10,  // attachment download problem
    kResultOther = 11,
};

// One change the server accepted.
struct tagPUSHSUCCESS {
    std::int32_t ticketid = -1;
    dvx::String ticketdisplayid;
    std::int32_t type = kResultOther;
    // Billing entry: its billing id; property change: its property code; both in decimal.
    dvx::String data;
};

// One rejected change, or a local file problem of the same synchronisation.
struct tagSYNCERROR {
    dvx::String ticketdisplayid;  // "n/a" for local upload-file problems
    dvx::String message;
    std::int32_t type = kResultOther;
};

// A change kept queued and unsent: an interrupted upload may have delivered it already, and no
// download can tell (a forward).
struct tagHELDCHANGE {
    std::int32_t ticketid = -1;
    dvx::String ticketdisplayid;  // empty when the ticket is not among the downloaded ones
    std::int32_t type = kResultForward;
};

}  // namespace DorvexMobile
