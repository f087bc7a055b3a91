// Renders the main window over the demo desk into PNG files for a reviewer to look at. Nothing
// is compared: the test fails only when a picture cannot be made.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPainter>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "server/HelpDeskServer.h"
#include "shell/Ids.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "widgets/ScreenFit.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "app/Synchronization.h"

#ifndef DVX_SCREENSHOT_DIR
#error "DVX_SCREENSHOT_DIR names the folder for the pictures"
#endif

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;

void Save(const QImage& image, const char* name) {
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    const QString path = QStringLiteral(DVX_SCREENSHOT_DIR "/%1.png").arg(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

QImage Shot(QWidget& window) {
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

TEST(Screenshots, MainWindowWithTheDemoDesk) {
    ServedDesk desk;
    MainWindowSetup setup;
    setup.host = &desk.host;
    setup.listParams = TicketListParams();
    MainWindow window(std::move(setup));
    window.resize(480, 800);
    window.show();
    int loads = 0;
    QObject::connect(window.Loader(), &TicketListLoader::Finished, [&] { ++loads; });

    // During a synchronisation: the download trickles so the strip can be seen.
    desk.Server().SetFaults(dvx::server::FaultPlan::Parse("slow=6000@fetch"));
    window.SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return window.Progress()->Bar()->Percent() >= 20; }, 60s));
    Save(Shot(window), "main-window-sync-progress");
    desk.Server().ClearFaults();
    ASSERT_TRUE(WaitFor([&] { return !window.Sync()->IsRunning() && loads > 0; }, 60s));
    ASSERT_GT(window.List()->Count(), 0);

    window.Dispatch(Command::SortLastActivity);
    window.Dispatch(Command::SortDescending);
    window.List()->SelectRow(2);
    Save(Shot(window), "main-window-last-activity");

    window.Dispatch(Command::SortDueDate);
    window.Dispatch(Command::SortAscending);
    window.List()->SelectRow(0);
    window.List()->scrollToTop();
    Save(Shot(window), "main-window-due-date");

    window.Dispatch(Command::Filter);
    ASSERT_TRUE(WaitFor([&] { return window.Tree()->Widget()->topLevelItemCount() > 1; }));
    Save(Shot(window), "main-window-tree");
    window.Dispatch(Command::Filter);

    // The quick-action menu drawn over the window where it would open.
    window.List()->SelectRow(1);
    dvx::AutoMenuPtr menu = window.BuildQuickActionMenu();
    ASSERT_TRUE(menu);
    menu->ensurePolished();
    menu->adjustSize();
    QImage picture = Shot(window);
    {
        QPainter painter(&picture);
        const QRect row = window.List()->visualRect(window.List()->model()->index(1, 0));
        const QPoint at = window.List()->mapTo(&window, row.center()) - QPoint(40, 0);
        painter.drawPixmap(at, menu->grab());
    }
    Save(picture, "main-window-quick-actions");

    // The main menu over the soft keys.
    QImage withMenu = Shot(window);
    {
        QPainter painter(&withMenu);
        QMenu* main = window.MainMenu();
        main->ensurePolished();
        main->adjustSize();
        const QPixmap menuPicture = main->grab();
        painter.drawPixmap(window.width() - menuPicture.width() - 4,
                           window.MenuKey()->mapTo(&window, QPoint(0, 0)).y() - menuPicture.height(), menuPicture);
    }
    Save(withMenu, "main-window-menu");
}

// The window filling three screens, as it opens maximised on each, with the tree panel over the
// list on the narrow ones and beside it on the wide ones.
TEST(Screenshots, MainWindowOnThreeScreens) {
    ServedDesk desk;
    MainWindowSetup setup;
    setup.host = &desk.host;
    setup.listParams = TicketListParams();
    MainWindow window(std::move(setup));
    window.show();
    int loads = 0;
    QObject::connect(window.Loader(), &TicketListLoader::Finished, [&] { ++loads; });
    window.SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window.Sync()->IsRunning() && loads > 0; }, 60s));
    ASSERT_GT(window.List()->Count(), 0);
    window.List()->SelectRow(1);

    // Each screen with a desktop panel: too short for the handheld size, so the window fills it.
    for (const QSize screen : {QSize(240, 320), QSize(800, 600), QSize(1280, 800)}) {
        const ScreenPlacement placement = FitToScreen(QRect(QPoint(0, 0), screen), QMargins(0, 0, 0, 1), nullptr);
        EXPECT_TRUE(placement.maximised);
        window.setGeometry(QRect(QPoint(0, 0), screen));
        const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        Save(Shot(window), qPrintable("main-window-" + size));
        window.Dispatch(Command::Filter);
        ASSERT_TRUE(WaitFor([&] { return window.Tree()->Widget()->topLevelItemCount() > 1; }));
        Save(Shot(window), qPrintable("main-window-" + size + "-tree"));
        window.Dispatch(Command::Filter);
    }
}

}  // namespace
}  // namespace DorvexMobile::test
