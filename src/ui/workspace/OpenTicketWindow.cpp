/*
 * Makes the ticket the current ticket and shows the ticket window for it, maximized, through exec
 * or a caller's run function. While the window is up, the main window's title shows the ticket's
 * display id. If the window cannot be built, an error box is shown instead.
 */
#include "workspace/OpenTicketWindow.h"

#include <QWidget>
#include <memory>
#include <new>

#include "core/Exception.h"
#include "core/Host.h"
#include "shell/Text.h"
#include "workspace/CurrentTicket.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile {

void OpenTicketWindow(QWidget* mainWindow, dvx::Host& host, const TicketRecord& ticket, int command,
                      const std::function<void(TicketWindow&)>& run) {
    // The pages read this copy back through CurrentTicket when they load and save.
    CurrentTicket current;
    *current = ticket;
    if (mainWindow) mainWindow->setWindowTitle(ToQString(ticket.ticketdisplayid));
    std::unique_ptr<TicketWindow> window;
    // Allocation failure and dvx::Exception from construction leave window null, so both end in
    // the one error box below; any other exception propagates.
    try {
        window = std::make_unique<TicketWindow>(host, command, mainWindow);
    } catch (const std::bad_alloc&) {
    } catch (const dvx::Exception&) {
    }
    if (!window) {
        dvx::ShowError(host, u"Unable to create Ticket Window!");
    } else {
        window->setWindowTitle(ToQString(ticket.ticketdisplayid));
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        if (run)
            run(*window);
        else
            window->exec();
    }
    // The title is restored whether or not the window opened.
    if (mainWindow) mainWindow->setWindowTitle(QStringLiteral("DorvexMobile"));
}

}  // namespace DorvexMobile
