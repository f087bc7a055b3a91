#pragma once
#include <cstdint>

#include "core/Host.h"
#include "widgets/MsgRoute.h"

namespace DorvexMobile {

class CommandStrip;
class TicketView;

// The ticket list's sort: the menu under the strip's sort button, the stored column and
// direction, and the sorting of the rows by them.
class SortControl {
public:
    SortControl(dvx::Host& host, TicketView& list, CommandStrip& strip);

    // The sort menu with its texts and marks, as it would open now.
    dvx::AutoMenuPtr BuildMenu();
    // Opens the menu under the sort button; the chosen item's command, or 0.
    int ChooseFromMenu();
    // The menu's commands: store the column or direction and sort when it changed.
    void ChooseColumn(int command);
    void ChooseDirection(int command);
    // Sorts the rows by the stored column and direction.
    void Sort();

    // The column a Sort menu command selects; a command that is none of them selects last activity.
    static std::uint32_t ColumnOfCommand(int command);

private:
    dvx::Host& host_;
    TicketView& list_;
    CommandStrip& strip_;
};

}  // namespace DorvexMobile
