/*
 * Starts the program in order: the Qt application, the language library, the single-instance
 * check, then the main window, which is placed, shown and filled before the message loop runs. A
 * failed language load ends with exit code 1, and handing off to a running copy ends with 0.
 */
#include "shell/Program.h"

#include <QApplication>

#include "core/Paths.h"
#include "app/LoginData.h"
#include "shell/LanguageLibrary.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/QtHost.h"
#include "shell/SingleInstance.h"
#include "shell/WindowPlacer.h"
#include "widgets/Accessibility.h"
#include "widgets/Icons.h"
#include "widgets/Text.h"

namespace DorvexMobile {

void FillFirstTime(MainWindow& window, dvx::Host& host) {
    LoadStoredLogin(host);
    window.StartLoading();
}

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DorvexMobile"));
    QApplication::setOrganizationName(QStringLiteral("Dorvex"));
    QApplication::setWindowIcon(dvx::ProgramIcon());
    InstallAccessibility();
    QtHost host;

    LanguageLibrary language;
    // A false from LoadOrExplain ends the program with exit code 1 before any window exists.
    if (!language.LoadOrExplain(ToQString(dvx::ExecutableDirectory()), host)) return 1;

    SingleInstance instance;
    // When a running copy takes the hand-off, this one ends with 0. Otherwise it listens, so later
    // starts bring this window forward.
    if (instance.HandOffToRunningCopy()) return 0;
    instance.Listen();

    MainWindowSetup setup;
    setup.host = &host;
    setup.listParams = TicketListParams();
    MainWindow window(std::move(setup));
    host.SetMainWindow(&window);
    WindowPlacer& placer = window.Placer();
    QObject::connect(&instance, &SingleInstance::ActivationRequested, &placer, &WindowPlacer::BringForward);
    // The window's destruction by the exit procedure ends the message loop with exit code 0.
    QObject::connect(&window, &MainWindow::Destroyed, &app, [] { QCoreApplication::exit(0); });
    placer.PlaceOnItsScreen();
    placer.ShowPlaced();

    // Filled only after the window is placed and shown.
    FillFirstTime(window, host);
    return QApplication::exec();
}

}  // namespace DorvexMobile
