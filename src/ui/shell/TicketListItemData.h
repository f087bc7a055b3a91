#pragma once
#include <cstdint>

#include "core/String.h"
#include "widgets/ListView.h"

namespace DorvexMobile {

struct TicketRecord;

// Marker bits of a ticket row.
enum TicketRowFlags : std::uint32_t {
    kRowMarkedForDeletion = 1,
    kRowWantsAttachments = 2,
};

// What a ticket row keeps of its ticket.
class TicketListItemData final : public dvx::ListItemData {
public:
    dvx::String subject;
    std::uint32_t flags = 0;
    bool bold = false;
    std::int32_t ticketid = -1;
    std::int32_t departmentid = -1;
    std::int32_t ticketstatusid = -1;
    std::int32_t priorityid = -1;
    std::int32_t dateline = 0;
    dvx::String fullname;
    dvx::String lastreplier;
    std::int32_t lastactivity = 0;
    std::int32_t duetime = 0;

    // Fills the fields from a ticket; deletion outranks the attachment wish.
    void Fill(const TicketRecord& ticket, bool markedForDeletion);
};

// Orders two rows by a sort column in the list's one order (app/ListOrder.h). Rows without data
// compare equal.
int CompareTicketRows(const TicketListItemData* a, const TicketListItemData* b, std::uint32_t column,
                      std::uint32_t direction);

// The one order of the list rows, for a filling and a re-sort alike (the database's own text
// order differs): true when a goes before b.
bool TicketRowBefore(const dvx::ListItem& a, const dvx::ListItem& b, std::uint32_t column, std::uint32_t direction);
// Orders filled rows stably by a stored sort column (any value) and direction.
void SortTicketRows(std::vector<dvx::ListItem>& rows, std::uint32_t storedColumn, std::uint32_t direction);

}  // namespace DorvexMobile
