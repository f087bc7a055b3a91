// Renders the main window at 200 % into PNG files, to look at the icons of rows and tree: they
// must be as sharp as the text beside them.
#include <gtest/gtest.h>

#include <QDir>

#include "UiTestSupport.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"

#ifndef DVX_SCREENSHOT_DIR
#error "DVX_SCREENSHOT_DIR names the folder for the pictures"
#endif

// Before the application object exists, which the shared test main makes.
static const bool kTwiceTheDensity = qputenv("QT_SCALE_FACTOR", "2");

namespace DorvexMobile::test {
namespace {

TEST(HighDensityScreenshots, RowsAndTreeAtTwoHundredPercent) {
    ASSERT_TRUE(kTwiceTheDensity);
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    auto window = desk.OpenWindow();
    desk.LogIn();
    window->resize(360, 480);
    window->show();
    desk.Load(*window);
    ASSERT_GT(window->List()->Count(), 0);
    window->Dispatch(Command::Filter);
    ASSERT_TRUE(WaitFor([&] { return window->Tree()->Widget()->topLevelItemCount() > 1; }));
    QCoreApplication::processEvents();

    const QImage picture = window->grab().toImage();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), QSize(720, 960));
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.save(QStringLiteral(DVX_SCREENSHOT_DIR "/main-window-200-percent-tree.png")));
    window->Dispatch(Command::Filter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().toImage().save(QStringLiteral(DVX_SCREENSHOT_DIR "/main-window-200-percent.png")));
}

}  // namespace
}  // namespace DorvexMobile::test
