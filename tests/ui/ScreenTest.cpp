// The main window on real screens and keyboards: where it opens, what it remembers, its keys,
// what a synchronisation leaves offered, the one sort order, "&" in server texts, the About box.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <set>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "settings/FolderChooser.h"
#include "settings/PendingChangeManager.h"
#include "settings/SettingsSheet.h"
#include "shell/AboutBox.h"
#include "shell/CommandStrip.h"
#include "shell/FindTicketDialog.h"
#include "shell/Ids.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/OpenTicketWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/SyncErrorList.h"
#include "widgets/ScreenFit.h"
#include "widgets/Text.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "shell/WindowPlacer.h"
#include "store/TicketListQuery.h"
#include "sync/StageStart.h"
#include "app/Synchronization.h"
#include "widgets/DialogPlace.h"
#include "widgets/Icons.h"
#include "widgets/SoftKeyBar.h"
#include "core/TicketRecord.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/CurrentTicket.h"
#include "workspace/TicketWindow.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using dvx::MessageAnswer;

// A title bar and thin borders, as a desktop draws them.
const QMargins kFrame(4, 26, 4, 4);

// True when the widget is shown and lies wholly within the window's client area.
bool FullyInWindow(const QWidget& widget, const QWidget& window) {
    // The widget's rectangle in the window's coordinates; mapTo walks up the parents, so the
    // window must be an ancestor. Example: a 60x20 key at (10,300) in a 240x310 window ends at y
    // 319 and fails.
    const QRect at(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    return widget.isVisible() && window.rect().contains(at);
}

// available is a screen's available geometry in logical pixels, and maximised is whether
// FitToScreen must choose to open the window maximised there.
struct ScreenCase {
    const char* name;
    QRect available;
    bool maximised;
};

class ScreenSizes : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenSizes, TheFrameLiesOnTheScreenAndTheSoftKeysAreVisible) {
    const ScreenCase& c = GetParam();
    LocalDesk desk;
    // Null for the stored placement: this is a first start with nothing remembered.
    const ScreenPlacement placement = FitToScreen(c.available, kFrame, nullptr);
    EXPECT_EQ(placement.maximised, c.maximised);
    // The client area plus the title bar and borders must lie wholly in the available area.
    EXPECT_TRUE(c.available.contains(placement.client.marginsAdded(kFrame))) << c.name;

    // Laid out at its normal size and, where it opens maximised, at the whole area.
    std::vector<QSize> sizes{placement.client.size()};
    // Maximised, the client area is the available area less the frame: 240x320 gives 232x290.
    if (placement.maximised) sizes.push_back(c.available.marginsRemoved(kFrame).size());
    auto window = desk.OpenWindow();
    window->show();
    for (const QSize size : sizes) {
        // The size check after resizing shows the window takes each size, so no minimum size
        // larger than the screen allows is in force.
        window->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        // Both soft keys are cast to QWidget* so that they fit in one initializer list.
        for (QWidget* key : {static_cast<QWidget*>(window->SyncKey()), static_cast<QWidget*>(window->MenuKey())})
            EXPECT_TRUE(FullyInWindow(*key, *window)) << c.name << " " << key->objectName().toStdString();
        EXPECT_TRUE(FullyInWindow(*window->Strip()->SortButton(), *window)) << c.name;
        // The progress strip's Cancel, the one key of a synchronisation.
        window->Progress()->show();
        EXPECT_TRUE(FullyInWindow(*window->Progress()->CancelKey(), *window)) << c.name;
        window->Progress()->hide();
    }
}

// The keys of every soft-key bar and button box a window shows lie wholly within it.
void ExpectKeysInView(const QWidget& window, const std::string& name) {
    // Collects the keys of soft-key bars and button boxes; a button box entry that is not a
    // QPushButton becomes null through qobject_cast and is skipped below.
    std::vector<const QPushButton*> keys;
    for (const SoftKeyBar* bar : window.findChildren<SoftKeyBar*>())
        for (const QPushButton* key : bar->findChildren<QPushButton*>()) keys.push_back(key);
    for (const QDialogButtonBox* box : window.findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* key : box->buttons()) keys.push_back(qobject_cast<const QPushButton*>(key));
    int shown = 0;
    for (const QPushButton* key : keys) {
        // A key counts only when it and its parent are visible relative to the window, so keys of
        // hidden bars or pages are not measured.
        if (!key || !key->isVisibleTo(&window) || !key->parentWidget()->isVisibleTo(&window)) continue;
        ++shown;
        EXPECT_TRUE(FullyInWindow(*key, window)) << name << " " << key->text().toStdString();
    }
    // At least one key must have been checked, so a window showing no keys cannot pass.
    EXPECT_GT(shown, 0) << name;
}

// Every window over the main window opens at its place and size, cut to the screen: laid out at
// that size (no larger than the screen lets it be), it keeps its keys in view; the main menu fits
// the screen's width.
TEST_P(ScreenSizes, EveryDialogFitsWithItsKeysInView) {
    const ScreenCase& c = GetParam();
    LocalDesk desk;
    // Tickets are added and the desk logged in, and ticket 103 is loaded into the current ticket,
    // so the ticket window opens on real data.
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    desk.LogIn();
    {
        // The connection lives only inside this block and has ended before any window opens.
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, 103, *current));
    }
    const ScreenPlacement placement = FitToScreen(c.available, kFrame, nullptr);
    // The main window's client area: the whole available area less the frame when it opens
    // maximised, otherwise the placed client area.
    const QRect main = placement.maximised ? c.available.marginsRemoved(kFrame) : placement.client;
    // Over a main window that already fits, the place for a dialog must be exactly the main
    // window's rectangle.
    const QRect place = FitOverWindow(main, c.available, kFrame);
    EXPECT_EQ(place, main) << c.name;
    EXPECT_TRUE(c.available.contains(place.marginsAdded(kFrame))) << c.name;

    auto window = desk.OpenWindow();
    // Each entry names a window and a factory for it, so every window is built fresh and destroyed
    // by its unique_ptr at the end of its iteration.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"billing entry", [&] { return std::make_unique<BillingEntryDialog>(desk.host, tagBILLABLE{}, window.get()); }},
        {"settings", [&] { return std::make_unique<SettingsSheet>(window.get(), desk.host, nullptr); }},
        {"pending changes", [&] { return std::make_unique<PendingChangeManager>(window.get(), desk.host); }},
        {"folder chooser", [&] { return std::make_unique<FolderChooser>(window.get(), desk.host, QString()); }},
        {"sync errors", [&] { return std::make_unique<SyncErrorList>(window.get()); }},
        {"find ticket", [&] { return std::make_unique<FindTicketDialog>(window.get()); }},
        {"ticket", [&] { return std::make_unique<TicketWindow>(desk.host, Command::OpenTicket, window.get()); }},
    };
    for (const auto& [name, make] : dialogs) {
        const std::unique_ptr<QWidget> dialog = make();
        // Shown and fitted to the test screen first; it would cut a window made larger than itself.
        dialog->show();
        QCoreApplication::processEvents();
        // Placed at the main window's rectangle after showing, and the size check confirms the
        // window accepts it.
        dialog->setGeometry(place);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->size(), place.size()) << c.name << " " << name;
        // For the ticket window, every page from 0 to kPageCount - 1 is shown in turn and its keys
        // checked, since only the shown page's keys are visible.
        if (auto* ticket = dynamic_cast<TicketWindow*>(dialog.get())) {
            for (int page = 0; page < Workspace::kPageCount; ++page) {
                ticket->ShowPage(page);
                QCoreApplication::processEvents();
                ExpectKeysInView(*ticket, std::string(c.name) + " ticket page " + std::to_string(page));
            }
        } else {
            ExpectKeysInView(*dialog, std::string(c.name) + " " + name);
        }
        dialog->hide();
    }

    // Measured as it pops up: a menu leaves its shortcuts out only then.
    QMenu& menu = *window->MainMenu();
    // The main menu is fitted to the screen's width, then it and each submenu one level down are
    // popped up at the origin and measured.
    FitMenuToWidth(menu, c.available.width());
    std::vector<QMenu*> menus{&menu};
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) menus.push_back(sub);
    }
    for (QMenu* shown : menus) {
        shown->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        EXPECT_LE(shown->width(), c.available.width()) << c.name << " " << shown->title().toStdString();
        shown->close();
    }
}

// The windows opened over the main window take its place and size, on a screen where it fits.
TEST(DialogPlace, DialogsOpenAtTheMainWindowsPlaceAndSize) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    desk.LogIn();
    auto window = desk.OpenWindow();
    // A place and size that lie on the test screen, so no fitting changes them and each dialog
    // must copy them exactly.
    window->setGeometry(120, 60, 360, 500);
    window->show();
    ASSERT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
    // The billing dialog's parent is the list and the chooser's is the settings sheet, yet each
    // must still take the main window's geometry.
    BillingEntryDialog billing(desk.host, tagBILLABLE{}, window->List());
    SettingsSheet sheet(window.get(), desk.host, nullptr);
    PendingChangeManager manager(window.get(), desk.host);
    FolderChooser chooser(&sheet, desk.host, QString());
    for (const QWidget* dialog : std::initializer_list<const QWidget*>{&billing, &sheet, &manager, &chooser})
        EXPECT_EQ(dialog->geometry(), window->geometry()) << dialog->objectName().toStdString();
    EXPECT_EQ(billing.windowTitle(), QStringLiteral("Billing Entry"));

    // The ticket window too, and not maximised over the whole screen.
    MainWindowSetup setup;
    setup.host = &desk.host;
    setup.listParams = TicketListParams();
    // Declared before the callback, which captures it by reference, so the callback sees the
    // window assigned after setup has been moved into it.
    std::unique_ptr<MainWindow> opener;
    QRect opened;
    // Starts true, so if the ticket window's callback never runs the check below fails.
    bool maximised = true;
    setup.openTicket = [&](const TicketRecord& ticket, int command) {
        OpenTicketWindow(opener.get(), desk.host, ticket, command, [&](TicketWindow& ticketWindow) {
            opened = ticketWindow.geometry();
            maximised = ticketWindow.windowState() & Qt::WindowMaximized;
        });
    };
    opener = std::make_unique<MainWindow>(std::move(setup));
    opener->setGeometry(100, 40, 400, 520);
    opener->show();
    desk.Load(*opener);
    opener->List()->SelectRow(0);
    // Dispatch returns true when the command was carried out; here it opens the selected first
    // row.
    ASSERT_TRUE(opener->Dispatch(Command::OpenTicket));
    EXPECT_EQ(opened, opener->geometry());
    EXPECT_FALSE(maximised);
}

// Each case is a logical screen: "hd1366x768At2x" is 683x384, the panel case starts at y 32, the
// second screen has a negative x. Only the two largest screens open unmaximised.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenSizes,
    ::testing::Values(ScreenCase{"qvga240x320", QRect(0, 0, 240, 320), true},
                      ScreenCase{"vga480x640", QRect(0, 0, 480, 640), true},
                      // A 1366 x 768 screen at twice the scale: the billing dialog was 400 high.
                      ScreenCase{"hd1366x768At2x", QRect(0, 0, 683, 384), true},
                      ScreenCase{"wxga1280x800At2x", QRect(0, 0, 640, 400), true},
                      ScreenCase{"svga800x600", QRect(0, 0, 800, 600), true},
                      ScreenCase{"wxga1280x800WithPanel", QRect(0, 32, 1280, 768), true},
                      ScreenCase{"wqxga2560x1600", QRect(0, 0, 2560, 1600), false},
                      ScreenCase{"secondScreenLeftOfFirst", QRect(-1920, 0, 1920, 1080), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Worked cases on 1280x800 with the frame: off the right, the right border ends at 1280, so x is
// 1276 - 500 = 776; above the top, y becomes 26, the title bar's height; taller than the screen,
// the height is cut to 800 - 26 - 4 = 770.
TEST(ScreenFit, AStoredPlaceIsBroughtBackOntoTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char* name;
        dvx::Settings::WindowPlacement stored;
        QRect expected;
    } cases[] = {
        {"fits", {100, 80, 500, 600, false}, QRect(100, 80, 500, 600)},
        {"offTheRight", {3000, 80, 500, 600, false}, QRect(1276 - 500, 80, 500, 600)},
        {"aboveTheTop", {100, -400, 500, 600, false}, QRect(100, 26, 500, 600)},
        {"tallerThanTheScreen", {100, 0, 500, 2000, false}, QRect(100, 26, 500, 770)},
    };
    for (const auto& c : cases) {
        const ScreenPlacement placed = FitToScreen(screen, kFrame, &c.stored);
        EXPECT_EQ(placed.client, c.expected) << c.name;
        EXPECT_TRUE(screen.contains(placed.client.marginsAdded(kFrame))) << c.name;
    }
}

TEST(WindowPlacement, SizePositionAndMaximisedStateSurviveARestart) {
    LocalDesk desk;
    const QRect screen(0, 0, 1280, 800);
    // With asking before exit turned off, Exit closes at once without a question.
    dvx::Settings::WriteNumber(dvx::Settings::kAskBeforeExit, 0);
    {
        auto first = desk.OpenWindow();
        // Placed on the fixed 1280x800 screen, so the stored place is judged against the same area
        // every time.
        first->Placer().PlaceOnScreen(screen);
        first->show();
        // The geometry is set after showing, and Exit stores it.
        first->setGeometry(120, 90, 520, 640);
        ASSERT_TRUE(first->Dispatch(Command::Exit));  // leaves without a question and keeps its place
    }
    {
        auto second = desk.OpenWindow();
        second->Placer().PlaceOnScreen(screen);
        // The second window takes the stored geometry when placed, before it is shown.
        EXPECT_EQ(second->geometry(), QRect(120, 90, 520, 640));
        second->Placer().ShowPlaced();
        EXPECT_FALSE(second->isMaximized());
        second->showMaximized();
        // This window ends without Exit, so its maximised state is stored by the explicit Save.
        second->Placer().Save();
    }
    auto third = desk.OpenWindow();
    third->Placer().PlaceOnScreen(screen);
    third->Placer().ShowPlaced();
    EXPECT_TRUE(third->isMaximized());
    third->showNormal();
    EXPECT_EQ(third->Placer().Placement().width, 520);  // the normal size under the maximised one
}

// BringForward restores a minimised window to the state it had: a maximised one comes back
// maximised, and a normal one left far off the screen comes back inside the available geometry.
TEST(WindowPlacement, ASecondStartBringsTheWindowBackAsItWas) {
    LocalDesk desk;
    auto window = desk.OpenWindow();
    window->showMaximized();
    window->showMinimized();
    window->Placer().BringForward();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_FALSE(window->isMinimized());

    // A normal window left beyond the screen's edge comes back onto it.
    window->showNormal();
    window->setGeometry(5000, 4000, 480, 500);
    window->showMinimized();
    window->Placer().BringForward();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
}

// A window whose synchronisation waits in its first stage until it is cancelled.
class KeyboardTest : public ::testing::Test {
protected:
    // Stage 0 stays in its first step until cancelled, so a started synchronisation stays running
    // while a test inspects the window; opening a ticket does nothing.
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.listParams = TicketListParams();
        setup.stages[0] = [](const StageStart& start) {
            // Waits at most 30 seconds for cancellation, then reports itself cancelled whether or
            // not it was.
            start.cancel.WaitFor(30s);
            start.CanceledNow();
        };
        setup.openTicket = [](const TicketRecord&, int) {};
        window = std::make_unique<MainWindow>(std::move(setup));
        desk.LogIn();
        window->show();
        desk.Load(*window);
        window->activateWindow();
        // Key clicks go to the active window, so the test does not start until this one is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // A synchronisation still running is cancelled, and its stage must finish before the
        // window is destroyed.
        if (window->IsSyncing()) window->Progress()->CancelKey()->click();
        EXPECT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning(); }));
    }
    // Closes the next popup menu or dialog once it is up (within a few seconds), noting what it was.
    void CloseWhatOpens() {
        // Parented to the window, so it is destroyed with it at the latest; it stops after five
        // seconds if nothing opens.
        auto* closer = new QTimer(window.get());
        const auto until = std::chrono::steady_clock::now() + 5s;
        QObject::connect(closer, &QTimer::timeout, [this, closer, until] {
            // A popup menu is checked before a modal dialog; either way its object name is
            // recorded in opened before it is closed.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = popup->objectName();
                popup->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->objectName();
                dialog->reject();
            } else if (std::chrono::steady_clock::now() < until) {
                // Nothing is up yet and time remains, so it polls again on the next tick.
                return;
            }
            closer->deleteLater();
            closer->stop();
        });
        closer->start(5);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys arrive as int from the tests' lists and are cast back to Qt::Key for QTest.
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
    QString opened;
};

TEST_F(KeyboardTest, FunctionKeysRunTheSoftKeysAndSynchronise) {
    // F1 and F5 each start a synchronisation; F1 pressed again then cancels it, since the left
    // soft key has become Cancel.
    for (int key : {Qt::Key_F1, Qt::Key_F5}) {
        Press(key);
        ASSERT_TRUE(window->IsSyncing()) << key;
        EXPECT_TRUE(window->Progress()->isVisible());
        // F1 is the left soft key, which is Cancel now.
        Press(Qt::Key_F1);
        EXPECT_TRUE(WaitFor([&] { return !window->IsSyncing() && !window->Sync()->IsRunning(); })) << key;
    }
}

TEST_F(KeyboardTest, F2AndALoneAltOpenTheMenu) {
    CloseWhatOpens();
    Press(Qt::Key_F2);
    EXPECT_EQ(opened, "menu101");

    opened.clear();
    CloseWhatOpens();
    // Alt pressed and released with no key between them opens the main menu; the menu may open
    // after the release, so the test waits up to three seconds.
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(WaitFor([&] { return opened == "menu101"; }, 3s));

    // Alt as part of a combination does not.
    opened.clear();
    // With X clicked between Alt's press and release, the release opens nothing.
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyboardTest, ControlKeysExitAndFindAndAreShownInTheMenu) {
    // The exit question is answered No ahead of time, so the window stays open after Ctrl+Q.
    desk.host.QueueAnswer(MessageAnswer::No);
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(BoxShown(desk.host, u"Are you sure you wish to exit DorvexMobile?"));
    EXPECT_TRUE(window->isVisible());

    CloseWhatOpens();
    Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // The find dialog's object name is "id" followed by its resource number.
    EXPECT_EQ(opened, QStringLiteral("id%1").arg(Resource::FindTicketDialog));

    EXPECT_EQ(window->Action(Command::Exit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(window->Action(Command::FindTicket)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
}

TEST_F(KeyboardTest, TheStripButtonsTakeTheFocus) {
    window->List()->setFocus();
    std::set<QWidget*> reached;
    // Up to six Tab presses from the list, stopping early if nothing holds the focus; both strip
    // buttons must be among the widgets reached.
    for (int i = 0; i < 6 && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.count(window->Strip()->TreeButton()));
    EXPECT_TRUE(reached.count(window->Strip()->SortButton()));
    // Space on the focused tree button shows the tree.
    window->Strip()->TreeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->Strip()->TreeButton(), Qt::Key_Space);
    EXPECT_TRUE(window->IsTreeShown());
}

TEST_F(KeyboardTest, DuringASynchronisationOnlyCancelIsOffered) {
    // The tree is shown first, so the test can see the synchronisation hide it.
    window->Dispatch(Command::Filter);
    ASSERT_TRUE(window->IsTreeShown());
    int loads = 0;
    // Counts every finished load, so the test can tell whether a tree choice started one.
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++loads; });
    Press(Qt::Key_F5);
    ASSERT_TRUE(window->IsSyncing());

    EXPECT_FALSE(window->IsTreeShown());  // it would cover the progress strip
    EXPECT_FALSE(window->MenuKey()->isEnabled());
    EXPECT_FALSE(window->SyncKey()->isEnabled());
    EXPECT_TRUE(window->Progress()->CancelKey()->isEnabled());
    // Each of these commands is refused while the synchronisation runs.
    for (int command : {Command::Filter, Command::Sort, Command::FindTicket, Command::Sync, Command::OpenTicket})
        EXPECT_FALSE(window->Dispatch(command)) << command;
    EXPECT_FALSE(window->IsTreeShown());
    CloseWhatOpens();
    Press(Qt::Key_F2);
    // F2 opens no menu, so the closer has recorded nothing.
    EXPECT_TRUE(opened.isEmpty());
    // A choice in the tree waits for the end of the synchronisation, which reloads anyway.
    window->Tree()->Apply(window->Tree()->Departments().front());
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 0);

    // After cancelling, the menu key and the filter command come back.
    window->Progress()->CancelKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->IsSyncing(); }));
    EXPECT_TRUE(window->MenuKey()->isEnabled());
    EXPECT_TRUE(window->Dispatch(Command::Filter));
    EXPECT_TRUE(window->IsTreeShown());
}

TEST_F(KeyboardTest, AWideWindowHasTheTreeBesideTheList) {
    // Within the test screen (800 x 600), so the window keeps the size it is given.
    window->resize(780, 500);
    QCoreApplication::processEvents();
    window->Dispatch(Command::Filter);
    ASSERT_TRUE(window->IsTreeShown());
    const QRect tree = window->Tree()->Widget()->geometry(), list = window->List()->geometry();
    // In a 780-wide window the tree takes at most 260 pixels, a third, and lies beside the list
    // without overlapping it.
    EXPECT_LE(tree.width(), 780 / 3);
    EXPECT_FALSE(tree.intersects(list));
    // The list reaches the window's right edge: column 779 of 780.
    EXPECT_EQ(list.right(), window->width() - 1);
    window->Dispatch(Command::Filter);
    // With the tree hidden again, the list takes the full width of 780.
    EXPECT_EQ(window->List()->geometry().width(), 780);

    // Tall: the tree lies over the list as on the handheld.
    window->resize(400, 560);
    QCoreApplication::processEvents();
    window->Dispatch(Command::Filter);
    // In a tall 400x560 window the tree is 300 wide and lies over the list.
    EXPECT_EQ(window->Tree()->Widget()->width(), 300);
}

TEST_F(KeyboardTest, FindTicketIgnoresSpacesAndCase) {
    // Leading and trailing spaces, tabs, a newline and differing case must each still find ticket
    // 103.
    for (const QString& typed : {QStringLiteral("  ABC-103 "), QStringLiteral("abc-103"), QStringLiteral("\tAbc-103\n")}) {
        // Starts at -1 and is set only by TicketOpened, so a search that opens nothing fails the
        // check.
        int found = -1;
        auto connection = QObject::connect(window.get(), &MainWindow::TicketOpened, [&](int id, int) { found = id; });
        // A zero-time timer fires once the dialog's own loop runs, fills in the text and accepts
        // the dialog.
        QTimer::singleShot(0, [typed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* find = qobject_cast<FindTicketDialog*>(w); find && find->isVisible()) {
                    find->Edit()->setText(typed);
                    find->accept();
                }
        });
        window->Dispatch(Command::FindTicket);
        // Disconnected after each round, so a later round cannot change an earlier round's result.
        QObject::disconnect(connection);
        EXPECT_EQ(found, 103) << typed.toStdString();
    }
}

// Rows whose names differ by accents, script and case, sorted by the name columns and one number.
class SortOrderTest : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

TEST_P(SortOrderTest, TheLoadedOrderIsTheReSortedOrder) {
    // One column and one direction per case; both are written to the settings before the window
    // opens, so the first load uses them.
    const auto [column, direction] = GetParam();
    LocalDesk desk;
    // Names differing only by accent, case, script or an apostrophe, plus an empty name.
    const char* names[] = {"田中 美優", "zoë", "Zoe", "émile", "Émile", "adam", "Ädam", "Bob", "bob", "O'Neil", ""};
    std::vector<DemoTicket> tickets;
    int id = 200;
    for (const char* name : names) {
        // Ids run from 200 to 210, one per name; the last field takes the name three places on,
        // wrapping, so ticket 200 gets names[203 % 11], which is "adam".
        tickets.push_back({id, "T-" + std::to_string(id), id % 3 == 0 ? -1 : id % 4, 1, 1, 0, name, "s", 0, id, 0,
                           names[(id + 3) % std::size(names)]});
        ++id;
    }
    desk.AddTickets(tickets);
    dvx::Settings::WriteNumber(dvx::Settings::kSortColumn, column);
    dvx::Settings::WriteNumber(dvx::Settings::kSortDirection, direction);
    auto window = desk.OpenWindow();
    desk.Load(*window);
    // All eleven tickets are listed, so no name is dropped by the sort.
    ASSERT_EQ(window->List()->Count(), static_cast<int>(std::size(names)));
    auto order = [&] {
        std::vector<int> ids;
        for (int i = 0; i < window->List()->Count(); ++i) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    };
    const std::vector<int> loaded = order();
    window->SortList();
    // Re-sorting the loaded list must not move any row: the load and the re-sort order rows alike.
    EXPECT_EQ(order(), loaded);
    if (column == kSortCreatorName && direction == kSortAscending) {
        // Case does not split names apart, and the CJK name comes after the Latin ones.
        EXPECT_EQ(ToQString(window->List()->Row(0)->fullname), "");
        EXPECT_EQ(ToQString(window->List()->Row(1)->fullname), "adam");
        EXPECT_EQ(window->List()->Count() - 1, window->List()->FindRow(200));
    }
}

// Three columns times two directions gives six cases.
INSTANTIATE_TEST_SUITE_P(
    Columns, SortOrderTest,
    ::testing::Combine(::testing::Values(std::uint32_t{kSortCreatorName}, std::uint32_t{kSortLastReplier},
                                         std::uint32_t{kSortDepartment}),
                       ::testing::Values(std::uint32_t{kSortAscending}, std::uint32_t{kSortDescending})));

// The login of the local desk with "&" in a department, a status and a priority.
void LogInWithAmpersands() {
    std::string answer = LocalDesk::LoginAnswer();
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        // Searching resumes after the inserted text, so a replacement is never scanned again.
        for (std::size_t at = answer.find(from); at != std::string::npos; at = answer.find(from, at + to.size()))
            answer.replace(at, from.size(), to);
    };
    // Puts "&" into a department, a status and a priority before the answer is parsed as the
    // login.
    replaceAll("[Billing]", "[Billing & Accounts]");
    replaceAll("[On Hold]", "[On Hold & Parked]");
    replaceAll("[High]", "[High & Dry]");
    XMLMgrLock mgr;
    SyncStatus status;
    ASSERT_TRUE(mgr->ParseLogin(dvx::FromUtf8(answer), status, nullptr));
}

// The text a button or menu item shows, and the key it would underline.
QString Shown(const QString& text) { return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")); }

TEST(ServerTexts, AnAmpersandIsShownAsItIs) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    auto window = desk.OpenWindow();
    LogInWithAmpersands();
    window->show();
    // The second department is chosen, so the tree button names it and the check below finds
    // "Billing & Accounts".
    window->Tree()->Apply(window->Tree()->Departments()[1]);
    desk.Load(*window);
    QToolButton* tree = window->Strip()->TreeButton();
    EXPECT_TRUE(Shown(tree->text()).startsWith("Billing & Accounts")) << tree->text().toStdString();
    // The "&" is doubled in the text, so the button underlines no key.
    EXPECT_TRUE(QKeySequence::mnemonic(tree->text()).isEmpty());
    // Cut to half of a narrow strip, the "&" is still a character.
    window->Strip()->resize(150, window->Strip()->height());
    EXPECT_TRUE(QKeySequence::mnemonic(tree->text()).isEmpty()) << tree->text().toStdString();

    window->List()->SelectRow(0);
    // The first row is selected, so the quick-action menu has a ticket to act on; the items of
    // each submenu are checked.
    dvx::AutoMenuPtr menu = window->BuildQuickActionMenu();
    ASSERT_TRUE(menu);
    QStringList shown;
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu())
            for (QAction* item : sub->actions()) {
                shown << Shown(item->text());
                EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty()) << item->text().toStdString();
            }
    EXPECT_TRUE(shown.contains("On Hold & Parked"));
    EXPECT_TRUE(shown.contains("High & Dry"));
}

TEST(AboutBox, EveryTextIsVisibleOnTheSmallestScreen) {
    App();
    // A portrait and a landscape handheld screen, a taller phone-sized one and a desktop; each
    // size caps the box through its maximum size.
    for (const QSize screen : {QSize(240, 320), QSize(320, 240), QSize(480, 800), QSize(1280, 800)}) {
        AboutBox about(nullptr);
        about.setMaximumSize(screen);
        about.show();
        QCoreApplication::processEvents();
        EXPECT_LE(about.width(), screen.width());
        EXPECT_LE(about.height(), screen.height());
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            const QRect at(label->mapTo(&about, QPoint(0, 0)), label->size());
            EXPECT_TRUE(about.rect().contains(at)) << label->text().toStdString();
            // Every label with text must wrap, and be at least as tall as its wrapped text needs,
            // so no line is cut off.
            ASSERT_TRUE(label->wordWrap()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << screen.width() << "x" << screen.height() << " " << label->text().toStdString();
        }
    }
}

TEST(Icons, EveryIconIsDrawnForTwiceTheDensity) {
    App();
    // Walks every resource number from IconDeletionMark to IconStatusNew inclusive.
    for (int resource = Resource::IconDeletionMark; resource <= Resource::IconStatusNew; ++resource) {
        for (const int size : {16, 32}) {
            // At twice the density a 16-pixel icon is 32 device pixels wide, with a pixel ratio of
            // 2 and a logical size of 16x16.
            const QPixmap sharp = dvx::IconPixmap(resource, size, 2.0);
            EXPECT_EQ(sharp.width(), 2 * size) << resource;
            EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << resource;
            EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(size, size));
        }
        // The 200 % drawing is its own, not the 32-pixel one enlarged.
        const QImage drawn = dvx::IconOf(resource).pixmap(QSize(32, 32), 2.0).toImage();
        // The 32-pixel drawing at ratio 1 scaled to 64x64 must differ from the icon drawn at 32
        // logical pixels and ratio 2, which is also 64x64.
        const QImage enlarged = dvx::IconPixmap(resource, 32, 1.0).toImage().scaled(64, 64);
        EXPECT_EQ(drawn.size(), QSize(64, 64)) << resource;
        EXPECT_NE(drawn.convertToFormat(QImage::Format_ARGB32), enlarged.convertToFormat(QImage::Format_ARGB32))
            << resource;
    }
}

}  // namespace
}  // namespace DorvexMobile::test
