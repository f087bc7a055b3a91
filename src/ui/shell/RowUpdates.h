#pragma once
#include <functional>
#include <vector>

#include "shell/QuickActions.h"
#include "widgets/ListView.h"

namespace DorvexMobile {

class TicketView;
struct TicketRecord;

// The ticket list's rows as changes reach them: a new filling keeps the selected ticket
// selected, and a property changed from the list or the ticket window moves its row, or takes it
// out of a list filtered by that property.
class RowUpdates {
public:
    // sort re-sorts the rows by the stored column and direction.
    RowUpdates(TicketView& list, std::function<void()> sort);

    // The rows of a new filling.
    void Replace(std::vector<dvx::ListItem>&& rows);
    // After a property change: the row follows it, moving or leaving the list. False without a row.
    bool Update(int index, RowProperty changed, const TicketRecord& ticket);

private:
    TicketView& list_;
    std::function<void()> sort_;
};

}  // namespace DorvexMobile
