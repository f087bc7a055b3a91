#pragma once
#include <cstdint>
#include <vector>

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

// What becomes of a forward that an interrupted upload may already have delivered, which no
// download can tell: the user is asked (the window), it stays queued unsent (the command line),
// or it is sent again (the command line told to resend).
enum class HeldForwards { Ask, Keep, Resend };

// The stages of a synchronisation, in their order.
enum SyncStage : int {
    kStageNone = 0,
    kStageLogIn = 1,
    kStageSendClientData = 2,
    kStageSynchronizeTickets = 3,
    kStageLogOut = 4,
};

// How a synchronisation ended.
enum class SyncEnd { None, Completed, Failed, Canceled };

// What one synchronisation's upload left: the server's counts, the accepted changes and the
// error list (rejected changes and file problems).
struct SyncReport {
    std::int32_t successes = 0;
    std::int32_t errors = 0;
    std::vector<tagPUSHSUCCESS> accepted;
    std::vector<tagSYNCERROR> errorList;
    // Accepted changes that stayed queued because they could not be removed.
    bool removalFailed = false;
    // Changes kept queued unsent: an interrupted upload may have delivered them (forwards).
    std::vector<tagHELDCHANGE> held;
};

}  // namespace DorvexMobile
