#pragma once
#include <functional>

class QWidget;

namespace dvx {
class Host;
}

namespace DorvexMobile {

class TicketWindow;
struct TicketRecord;

// Opens the ticket window on a ticket, modally: copies the row into CurrentTicket and holds its
// lock until the window has closed, shows the display id as the main window's title meanwhile
// and puts "DorvexMobile" back afterwards. The window opens at the main window's place and size.
// run replaces the modal loop (tests); it receives the window ready to be shown.
void OpenTicketWindow(QWidget* mainWindow, dvx::Host& host, const TicketRecord& ticket, int command,
                      const std::function<void(TicketWindow&)>& run = nullptr);

}  // namespace DorvexMobile
