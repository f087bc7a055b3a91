#pragma once
#include <cstdint>
#include <functional>

#include "core/Host.h"
#include "widgets/MsgRoute.h"

namespace DorvexMobile {

class TicketView;
struct TicketRecord;

// The property of a listed ticket that an action changed: the row may move or leave the list.
enum class RowProperty { Status, Priority, Department };

// The quick actions of the ticket list: the press-and-hold menu of the selected row and what its
// commands do offline. A change is written off the GUI thread (see QueueWrite); its row shows it
// once it is written, and no other menu opens meanwhile.
class QuickActions {
public:
    // updateRow follows a property change in the list; openSelected opens the selected ticket on
    // the page of an "Open and View" command.
    using UpdateRow = std::function<void(int index, RowProperty changed, const TicketRecord& ticket)>;
    using OpenSelected = std::function<void(int pageCommand)>;

    QuickActions(dvx::Host& host, TicketView& list, UpdateRow updateRow, OpenSelected openSelected);

    // The menu of the selected row, or null when there is none to show.
    dvx::AutoMenuPtr BuildMenu();
    // Runs a command of the menu on the selected row.
    void Run(int command);

    // Whether a command is one of the status or priority items the menu hands out.
    static bool IsPropertyCommand(int command);

private:
    void ChangeProperty(int command);
    void ToggleAttachments();
    void ToggleDeletionMark();
    // The marker of a ticket's row, found again: the list may have been filled anew meanwhile.
    void ShowFlags(std::int32_t ticketid, std::uint32_t flags);

    dvx::Host& host_;
    TicketView& list_;
    UpdateRow updateRow_;
    OpenSelected openSelected_;
    bool writing_ = false;
};

}  // namespace DorvexMobile
