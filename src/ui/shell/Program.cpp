#include "shell/Program.h"

#include <QApplication>

#include "core/Paths.h"
#include "app/LoginData.h"
#include "shell/LanguageLibrary.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/QtHost.h"
#include "shell/SingleInstance.h"
#include "widgets/Text.h"
#include "widgets/Icons.h"
#include "shell/OpenTicketWindow.h"

namespace DorvexMobile {

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DorvexMobile"));
    QApplication::setOrganizationName(QStringLiteral("Dorvex"));
    QApplication::setWindowIcon(dvx::ProgramIcon());
    QtHost host;

    LanguageLibrary language;
    if (!language.LoadOrExplain(ToQString(dvx::ExecutableDirectory()), host)) return 1;

    SingleInstance instance;
    if (instance.HandOffToRunningCopy()) return 0;
    instance.Listen();

    MainWindowSetup setup;
    setup.host = &host;
    setup.listParams = TicketListParams();
    QWidget* owner = nullptr;
    setup.openTicket = [&host, &owner](const TicketRecord& ticket, int command) {
        OpenTicketWindow(owner, host, ticket, command);
    };
    MainWindow window(std::move(setup));
    owner = &window;
    host.SetMainWindow(&window);
    QObject::connect(&instance, &SingleInstance::ActivationRequested, &window, &MainWindow::BringForward);
    QObject::connect(&window, &MainWindow::Destroyed, &app, [] { QCoreApplication::exit(0); });
    window.PlaceOnItsScreen();
    window.ShowPlaced();

    LoadStoredLogin(host);
    window.StartLoading();
    return QApplication::exec();
}

}  // namespace DorvexMobile
