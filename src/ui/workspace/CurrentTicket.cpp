/*
 * Gives process-wide access to the ticket open in the ticket window, and picks the page a command
 * opens on. Each CurrentTicket object holds the shared lock from its construction to its
 * destruction, and the record it reaches is a single function-local static.
 */
#include "workspace/CurrentTicket.h"

#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {

CurrentTicket::CurrentTicket() { Lock().Enter(); }
CurrentTicket::~CurrentTicket() { Lock().Leave(); }

// A function-local static is built once, on first use, so every CurrentTicket enters the same
// lock.
dvx::CriticalSection& CurrentTicket::Lock() {
    static dvx::CriticalSection lock;
    return lock;
}

TicketRecord& CurrentTicket::Record() {
    static TicketRecord record;
    return record;
}

namespace Workspace {
// Any command not listed here, including none, opens the window on the Info tab.
Page FirstPageFor(int command) {
    switch (command) {
        case 40061: return ReplyTab;
        case 40062: return ReleaseTab;
        case 40065: return ForwardTab;
        case 40064: return BillingTab;
        default: return InfoTab;
    }
}
}  // namespace Workspace

}  // namespace DorvexMobile
