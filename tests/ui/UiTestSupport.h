#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "core/String.h"

namespace dvx::server {
class HelpDeskServer;
}

namespace DorvexMobile {
class MainWindow;
struct MainWindowSetup;
}  // namespace DorvexMobile

namespace DorvexMobile::test {

// The one application object of a test program (offscreen).
QApplication& App();

// Runs the event loop until the condition holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

// Runs the event loop until every change the windows began to queue is written and its answer
// handed back to them.
bool WaitForQueueWrites(std::chrono::milliseconds deadline = std::chrono::milliseconds(30000));

// One row of the local demo tickets table.
struct DemoTicket {
    int ticketid;
    std::string displayid;
    int departmentid;
    int statusid;
    int priorityid;
    int owner;
    std::string fullname;
    std::string subject;
    std::int64_t dateline;
    std::int64_t lastactivity;
    std::int64_t duetime;
    std::string lastreplier;
    int wantatt = 0;
};

// A private profile with a database of a few tickets and a login store of three departments,
// without any network: for the list, the tree and the commands.
class LocalDesk {
public:
    LocalDesk();
    ~LocalDesk();

    // Writes the tickets into the configured database.
    void AddTickets(const std::vector<DemoTicket>& tickets);
    void Exec(const std::string& sql);
    int Count(const std::string& sql);
    // Parses the demo login answer into the login store, which publishes it to the windows.
    void LogIn();
    // Copies a ticket's row into the current ticket, as opening the ticket window does.
    void MakeCurrent(int ticketid);
    static std::string LoginAnswer();
    static std::vector<DemoTicket> DefaultTickets(std::int64_t now);

    // A main window over this desk with the scripted host. Its open commands end at the
    // TicketOpened signal instead of the modal ticket window.
    std::unique_ptr<MainWindow> OpenWindow();
    // Starts the list loader and waits for the rows.
    void Load(MainWindow& window);

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
};

// The reference server's demo desk on a free loopback port, and a profile pointed at it with an
// empty database.
class ServedDesk {
public:
    ServedDesk();
    ~ServedDesk();
    dvx::server::HelpDeskServer& Server() { return *server_; }

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;

private:
    std::unique_ptr<dvx::server::HelpDeskServer> server_;
};

// The first column of the first row of sql over the configured database, as UTF-8; "<none>"
// without a row, "<null>" for NULL.
std::string QueryText(const std::string& sql);

// A whole stroke with the pointer: down, through the points, up.
void Stroke(QWidget* pane, std::initializer_list<QPoint> points);

// True when a box with this text (a part of it) was shown.
bool BoxShown(const dvx::test::ScriptedHost& host, std::u16string_view text);

}  // namespace DorvexMobile::test
