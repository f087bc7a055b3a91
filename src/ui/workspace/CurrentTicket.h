#pragma once
#include "core/CriticalSection.h"
#include "core/TicketRecord.h"

namespace DorvexMobile {

// The ticket open in the ticket window, process-wide. Reached only through this lock, which is
// recursive: the opener holds one for as long as the window is open and every page re-enters it
// around its reads.
class CurrentTicket {
public:
    CurrentTicket();
    ~CurrentTicket();
    CurrentTicket(const CurrentTicket&) = delete;
    CurrentTicket& operator=(const CurrentTicket&) = delete;

    TicketRecord& operator*() { return Record(); }
    TicketRecord* operator->() { return &Record(); }

private:
    static dvx::CriticalSection& Lock();
    static TicketRecord& Record();
};

}  // namespace DorvexMobile
