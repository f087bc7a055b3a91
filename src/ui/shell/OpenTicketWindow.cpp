/*
 * Opens a ticket window over the main window, copying the ticket into CurrentTicket for the whole
 * call. When the owner is a MainWindow, the ticket window also gets a follower that updates the
 * ticket's list row after saved property changes. The main window's title shows the display id
 * until the window returns.
 */
#include "shell/OpenTicketWindow.h"

#include <QWidget>
#include <memory>
#include <new>

#include "core/Exception.h"
#include "core/Host.h"
#include "core/TicketRecord.h"
#include "shell/MainWindow.h"
#include "shell/QuickActions.h"
#include "shell/RowUpdates.h"
#include "widgets/Text.h"
#include "shell/TicketView.h"
#include "workspace/CurrentTicket.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile {
namespace {

// The main window's list row of the ticket follows a saved property change: it may move or leave.
ListFollower FollowerOf(QWidget* mainWindow) {
    // Any other widget, or null, gives an empty follower, so the ticket window sends no row
    // updates.
    auto* main = qobject_cast<MainWindow*>(mainWindow);
    if (!main) return nullptr;
    return [main](std::int32_t ticketid, int mask, std::int32_t value) {
        const int row = main->List()->FindRow(ticketid);
        if (row < 0) return;
        TicketRecord changed;
        // mask 1 is the status, 2 the priority, and any other value the department. Only that one
        // field of an otherwise default record carries the new value.
        const RowProperty property = mask == 1 ? RowProperty::Status : mask == 2 ? RowProperty::Priority : RowProperty::Department;
        (mask == 1 ? changed.ticketstatusid : mask == 2 ? changed.priorityid : changed.departmentid) = value;
        main->Rows().Update(row, property, changed);
    };
}

}  // namespace

void OpenTicketWindow(QWidget* mainWindow, dvx::Host& host, const TicketRecord& ticket, int command,
                      const std::function<void(TicketWindow&)>& run) {
    // Scoped to the whole function, so the ticket stays current through run or the modal loop.
    CurrentTicket current;
    *current = ticket;
    if (mainWindow) mainWindow->setWindowTitle(ToQString(ticket.ticketdisplayid));
    std::unique_ptr<TicketWindow> window;
    // A failed allocation or a dvx::Exception from the constructor leaves window empty and leads
    // to the error message instead of propagating.
    try {
        window = std::make_unique<TicketWindow>(host, command, mainWindow);
    } catch (const std::bad_alloc&) {
    } catch (const dvx::Exception&) {
    }
    if (!window) {
        dvx::ShowError(host, u"Unable to create Ticket Window!");
    } else {
        window->setWindowTitle(ToQString(ticket.ticketdisplayid));
        window->SetListFollower(FollowerOf(mainWindow));
        if (run)
            run(*window);
        else
            window->exec();
    }
    // Reached on both paths, so the title is restored even when no window could be created.
    if (mainWindow) mainWindow->setWindowTitle(QStringLiteral("DorvexMobile"));
}

}  // namespace DorvexMobile
