/*
 * Builds the program's main window, with every part placed by hand in Relayout. A command strip
 * sits on top, then the ticket list with an optional department tree, the search bar and a
 * progress strip, and a soft-key row sits at the bottom. Menu items, the strip's buttons and the
 * Sync key go through Dispatch, which refuses most commands during a synchronisation. Otherwise
 * Dispatch hands commands to the quick actions or to the kCommandRoutes table. TicketListLoader
 * fills the list asynchronously, and each filling passes through ListSearch first. Opening a
 * ticket ends in OpenTicketRecord, which clears its new mark and signals the tray.
 */
#include "shell/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>

#include "app/ListOrder.h"
#include "app/LoginData.h"
#include "app/SyncErrors.h"
#include "app/TicketLookup.h"
#include "core/AutoWaitCursor.h"
#include "core/DatabaseRecords.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "core/TicketListRecords.h"
#include "desktop/DesktopNews.h"
#include "settings/PendingChangeManager.h"
#include "settings/SettingsSheet.h"
#include "shell/AboutBox.h"
#include "shell/AutoSync.h"
#include "shell/CommandStrip.h"
#include "shell/FindTicketDialog.h"
#include "shell/Ids.h"
#include "shell/ListSearch.h"
#include "shell/LoneAltMenu.h"
#include "shell/OpenTicketWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/RowUpdates.h"
#include "shell/SortControl.h"
#include "shell/SyncErrorList.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "shell/UserMessage.h"
#include "shell/WindowPlacer.h"
#include "widgets/DialogPlace.h"
#include "widgets/Icons.h"
#include "widgets/ScreenFit.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {

// Creating a database, asked for while the list loads, drops the stored login data on the
// loader's thread: the window hears of it on its own.
class LoginDataDropped final : public DatabaseResetListener {
public:
    LoginDataDropped(QObject& window, std::function<void()> dropped) : window_(window), dropped_(std::move(dropped)) {}
    void OnLoginDataDropped() override {
        // The callback runs directly when already on the window's thread and is queued to that
        // thread otherwise, so the tree is rebuilt only there.
        if (QThread::currentThread() == window_.thread()) dropped_();
        else QMetaObject::invokeMethod(&window_, dropped_, Qt::QueuedConnection);
    }

private:
    QObject& window_;
    std::function<void()> dropped_;
};

}  // namespace

// Each command number maps to one handler, which receives the number. Several numbers share a
// handler that tells them apart by it; for example ViewAssigned, ViewUnassigned and ViewMine all
// reach OnViewToggle.
const dvx::MsgRoute<MainWindow> MainWindow::kCommandRoutes[] = {
    {Command::Sync, &MainWindow::OnSync},
    {Command::OpenTicket, &MainWindow::OnOpenTicket},
    {Command::FindTicket, &MainWindow::OnFindTicket},
    {Command::Filter, &MainWindow::OnFilter},
    {Command::ViewAllButton, &MainWindow::OnFilter},
    {Command::Sort, &MainWindow::OnSort},
    {Command::SortButton, &MainWindow::OnSort},
    {Command::ViewAssigned, &MainWindow::OnViewToggle},
    {Command::ViewUnassigned, &MainWindow::OnViewToggle},
    {Command::ViewMine, &MainWindow::OnViewToggle},
    {Command::Settings, &MainWindow::OnSettings},
    {Command::ManageDatabase, &MainWindow::OnManageDatabase},
    {Command::About, &MainWindow::OnAbout},
    {Command::Exit, &MainWindow::OnExit},
    {Command::Cancel, &MainWindow::OnExit},
    {Command::SortDueDate, &MainWindow::OnSortColumn},
    {Command::SortCreationDate, &MainWindow::OnSortColumn},
    {Command::SortLastActivity, &MainWindow::OnSortColumn},
    {Command::SortStatus, &MainWindow::OnSortColumn},
    {Command::SortPriority, &MainWindow::OnSortColumn},
    {Command::SortDepartment, &MainWindow::OnSortColumn},
    {Command::SortCreatorName, &MainWindow::OnSortColumn},
    {Command::SortLastReplier, &MainWindow::OnSortColumn},
    {Command::SortAscending, &MainWindow::OnSortDirection},
    {Command::SortDescending, &MainWindow::OnSortDirection},
    {Command::OpenInfo, &MainWindow::OnOpenPage},
    {Command::OpenReply, &MainWindow::OnOpenPage},
    {Command::OpenRelease, &MainWindow::OnOpenPage},
    {Command::OpenForward, &MainWindow::OnOpenPage},
    {Command::OpenBilling, &MainWindow::OnOpenPage},
};

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), host_(*setup_.host) {
    setObjectName(QString::fromLatin1(kWindowClass));
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    setWindowIcon(dvx::ProgramIcon());
    setAutoFillBackground(true);

    // Menus are built before the strip, list and search bar, because ListSearch inserts its item
    // before the Filter action, which must already exist.
    BuildSoftKeys();
    BuildMenus();
    BuildShortcuts();

    strip_ = new CommandStrip(this);
    connect(strip_, &CommandStrip::Command, this, [this](int command) { Dispatch(command); });

    list_ = new TicketView(this);
    list_->Create(setup_.listParams);
    // Activating a row opens its ticket on the info page.
    connect(list_, &TicketView::OpenRequested, this, [this] { OpenSelected(Command::OpenInfo); });
    connect(list_, &TicketView::DepartmentStepRequested, this,
            [this](int direction) { tree_->StepDepartment(direction, IsTreeShown()); });
    connect(list_, &TicketView::QuickActionsRequested, this, [this](const QPoint& at) {
        dvx::AutoMenuPtr menu = BuildQuickActionMenu();
        if (!menu) return;
        // The quick-action menu may be absent. A chosen item's data holds the command to run.
        if (QAction* chosen = menu->exec(at)) RunQuickAction(chosen->data().toInt());
    });

    tree_ = new TreeViewMgr(this);
    tree_->Create(this);
    connect(tree_, &TreeViewMgr::CaptionChanged, strip_, &CommandStrip::SetTreeCaption);
    connect(tree_, &TreeViewMgr::FilterApplied, this, [this] {
        // The list is being replaced by the synchronisation; it reloads when that ends.
        if (IsSyncing()) return;
        // An open tree panel is closed once a filter is chosen, so the reloaded list gets the room
        // and the focus.
        if (IsTreeShown()) {
            strip_->TreeButton()->setChecked(false);
            tree_->Widget()->hide();
            list_->setFocus();
            Relayout();
        }
        StartLoading();
    });
    // The tree starts from the current login snapshot. Later logins, and dropped login data,
    // rebuild it.
    tree_->Rebuild(*CurrentLogin());
    loginDropped_ = std::make_unique<LoginDataDropped>(*this, [this] { OnLoginDataDropped(); });
    // A login publishes its snapshot on a stage's thread: the news is posted here, and read back
    // once this window is known to be alive.
    loginWatch_ = std::make_unique<LoginWatch>([alive = std::weak_ptr<void>(alive_), self = this] {
        // The lambda holds only a weak pointer to alive_, so a notice that arrives after the
        // window is gone is dropped instead of calling into a destroyed object.
        QMetaObject::invokeMethod(qApp, [alive, self] {
            if (alive.lock()) self->OnNewLogin();
        }, Qt::QueuedConnection);
    });

    progress_ = new ProgressStrip(this);
    quietHost_ = std::make_unique<QuietHost>(host_);
    sync_ = std::make_unique<Synchronization>(*quietHost_, *progress_, setup_.stages);
    autoSync_ = new AutoSync(*this, *quietHost_, *sync_, [this] { Dispatch(Command::Sync); }, setup_.autoSyncUnit);
    search_ = new ListSearch(*list_, *this, *menu_, Action(Command::Filter));
    connect(search_, &ListSearch::BarToggled, this, &MainWindow::Relayout);
    // Quick actions on the results changed tickets the held-back rows still show as they were.
    connect(search_, &ListSearch::Restored, this, &MainWindow::StartLoading);
    sort_ = std::make_unique<SortControl>(host_, *list_, *strip_);
    // RowUpdates is given SortList to call, and the quick actions report their row changes through
    // it.
    rows_ = std::make_unique<RowUpdates>(*list_, [this] { SortList(); });
    quickActions_ = std::make_unique<QuickActions>(
        host_, *list_,
        [this](int index, RowProperty changed, const TicketRecord& ticket) { rows_->Update(index, changed, ticket); },
        [this](int pageCommand) { OpenSelected(pageCommand); });
    connect(progress_, &ProgressStrip::CancelRequested, this, [this] { sync_->Cancel(); });
    connect(progress_, &ProgressStrip::Restored, this, &MainWindow::OnSyncRestored);
    connect(progress_, &ProgressStrip::Ended, this, &MainWindow::OnSyncEnded);
    connect(progress_, &ProgressStrip::ReloadRequested, this, &MainWindow::StartLoading);

    loader_ = new TicketListLoader(host_, loginDropped_.get(), this);
    connect(loader_, &TicketListLoader::Loaded, this, &MainWindow::OnRowsLoaded);

    news_ = new DesktopNews(setup_.busDeadline, this);
    connect(news_, &DesktopNews::OpenTicketRequested, this, &MainWindow::OpenFromDesktop);
    connect(news_, &DesktopNews::OpenListRequested, this, &MainWindow::ShowFromDesktop);
    connect(news_, &DesktopNews::SyncRequested, this, [this] { Dispatch(Command::Sync); });
    // The tray's counts move when a ticket is opened (its mark goes, its window may queue changes)
    // and whenever the list is filled again.
    connect(this, &MainWindow::TicketOpened, news_, &DesktopNews::Refresh);
    connect(loader_, &TicketListLoader::Finished, news_, &DesktopNews::Refresh);

    // The saved sort column sets the strip's caption and the list's column before any rows arrive.
    const std::uint32_t column = SortColumnOf(dvx::Settings::ReadSortColumn());
    strip_->SetSortCaption(QString::fromUtf16(SortLabelOf(column)));
    list_->SetSortColumn(column);

    placer_ = new WindowPlacer(*this);
    // It is parented to this window through QObject, so no pointer to it is kept.
    new LoneAltMenu(*this, [this] { OpenMainMenu(); });  // owned by this window
    resize(kHandheldSize);
    list_->raise();
    list_->setFocus();
}

MainWindow::~MainWindow() {
    // A running synchronisation is cancelled and waited for here, answering its calls to this
    // thread meanwhile; its view must outlive it.
    if (sync_ && sync_->IsRunning()) {
        sync_->Cancel();
        while (sync_->IsRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            sync_->WaitUntilIdle(std::chrono::milliseconds(10));
        }
    }
    // Resetting here destroys the synchronisation before the loader's threads are waited for.
    sync_.reset();
    if (loader_) loader_->WaitForAll();
}

void MainWindow::BuildSoftKeys() {
    softKeys_ = new QWidget(this);
    softKeys_->setObjectName(QStringLiteral("id%1").arg(Resource::MenuBar));
    softKeys_->setAutoFillBackground(true);
    softKeys_->setBackgroundRole(QPalette::Dark);
    auto* layout = new QHBoxLayout(softKeys_);
    layout->setContentsMargins(4, 3, 4, 3);
    syncKey_ = new QPushButton(QStringLiteral("Sync"), softKeys_);
    syncKey_->setObjectName(QStringLiteral("softkeySync"));
    menuKey_ = new QPushButton(QStringLiteral("Menu"), softKeys_);
    menuKey_->setObjectName(QStringLiteral("softkeyMenu"));
    // Neither key takes focus, so clicking one leaves the focus in the list.
    for (QPushButton* key : {syncKey_, menuKey_}) {
        key->setFocusPolicy(Qt::NoFocus);
        key->setMinimumHeight(30);
    }
    // The handheld's hardware keys were the soft keys; F1 and F2 stand in for them.
    syncKey_->setToolTip(QStringLiteral("Synchronize (F1, F5)"));
    menuKey_->setToolTip(QStringLiteral("Menu (F2, Alt)"));
    layout->addWidget(syncKey_);
    layout->addStretch(1);
    layout->addWidget(menuKey_);
    connect(syncKey_, &QPushButton::clicked, this, [this] { Dispatch(Command::Sync); });
    connect(menuKey_, &QPushButton::clicked, this, &MainWindow::OpenMainMenu);
}

void MainWindow::BuildShortcuts() {
    // F1 goes through PressLeftSoftKey, so during a synchronisation it presses the strip's Cancel
    // instead of starting another sync.
    const struct {
        QKeySequence keys;
        void (MainWindow::*run)();
        const char* name;
    } shortcuts[] = {
        {QKeySequence(Qt::Key_F1), &MainWindow::PressLeftSoftKey, "shortcutLeftSoftKey"},
        {QKeySequence(Qt::Key_F2), &MainWindow::OpenMainMenu, "shortcutRightSoftKey"},
    };
    for (const auto& shortcut : shortcuts) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(shortcut.name));
        action->setShortcut(shortcut.keys);
        connect(action, &QAction::triggered, this, shortcut.run);
        addAction(action);
    }
    auto* sync = new QAction(this);
    sync->setObjectName(QStringLiteral("shortcutSync"));
    sync->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 dispatches Sync directly, so unlike F1 it cannot cancel a running synchronisation;
    // Dispatch refuses it then.
    connect(sync, &QAction::triggered, this, [this] { Dispatch(Command::Sync); });
    addAction(sync);
}

void MainWindow::PressLeftSoftKey() {
    // During a synchronisation the left soft key acts as the strip's Cancel key, clicked as a tap
    // would click it.
    if (IsSyncing()) progress_->CancelKey()->click();
    else Dispatch(Command::Sync);
}

void MainWindow::OpenMainMenu() {
    // The menu stays shut while syncing, or while EnableCommands has disabled the Menu key.
    if (IsSyncing() || !menuKey_->isEnabled()) return;
    if (const QScreen* screen = menuKey_->screen()) FitMenuToWidth(*menu_, screen->availableGeometry().width());
    const QSize hint = menu_->sizeHint();
    // The menu opens above the Menu key, its right edge aligned with the key's right edge. For a
    // 120-pixel-wide key and a 200-by-300 menu, its top-left sits at (-80, -300) from the key's
    // corner.
    menu_->exec(menuKey_->mapToGlobal(QPoint(menuKey_->width() - hint.width(), -hint.height())));
}

void MainWindow::BuildMenus() {
    menu_ = std::make_unique<QMenu>(QStringLiteral("Menu"));
    menu_->setObjectName(QStringLiteral("menu%1").arg(Resource::MenuBar));
    // add records each action in actions_ by command number and stores the number in the action's
    // data. Triggering an action goes through Dispatch.
    auto add = [this](QMenu* into, int command, const QString& text) {
        QAction* action = into->addAction(text);
        action->setData(command);
        actions_[command] = action;
        connect(action, &QAction::triggered, this, [this, action, command] {
            // A check item has flipped itself already; the command flips it, as when fired.
            if (action->isCheckable()) action->setChecked(!action->isChecked());
            Dispatch(command);
        });
        return action;
    };
    add(menu_.get(), Command::OpenTicket, QStringLiteral("Open Ticket..."));
    // Ctrl+F is the search field's; finding by display id is its shifted neighbour.
    add(menu_.get(), Command::FindTicket, QStringLiteral("Find Ticket..."))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    menu_->addSeparator();
    add(menu_.get(), Command::Filter, QStringLiteral("Filter..."));
    add(menu_.get(), Command::Sort, QStringLiteral("Sort..."));
    menu_->addSeparator();
    QMenu* view = menu_->addMenu(QStringLiteral("View"));
    const std::uint32_t bits = dvx::Settings::ReadViewBits();
    const struct {
        int command;
        const char* text;
        std::uint32_t bit;
    } views[] = {{Command::ViewAssigned, "Assigned Tickets", kViewAssigned},
                 {Command::ViewUnassigned, "Unassigned Tickets", kViewUnassigned},
                 {Command::ViewMine, "Tickets Assigned to Me", kViewMine}};
    for (const auto& v : views) {
        QAction* action = add(view, v.command, QString::fromLatin1(v.text));
        action->setCheckable(true);
        action->setChecked(bits & v.bit);
    }
    QMenu* tools = menu_->addMenu(QStringLiteral("Tools"));
    // The shortcuts a desktop user expects; held by the window, they work with the menu closed.
    for (const auto& [command, text, keys] :
         {std::tuple{Command::Settings, "Settings...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
          std::tuple{Command::ManageDatabase, "Manage database...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)}}) {
        QAction* action = add(tools, command, QString::fromLatin1(text));
        action->setShortcut(keys);
        addAction(action);
    }
    QMenu* help = menu_->addMenu(QStringLiteral("Help"));
    add(help, Command::About, QStringLiteral("About..."));
    menu_->addSeparator();
    add(menu_.get(), Command::Exit, QStringLiteral("Exit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Held by the window too, so that they work with the menu closed.
    addAction(Action(Command::FindTicket));
    addAction(Action(Command::Exit));
}

QAction* MainWindow::Action(int command) const {
    const auto found = actions_.find(command);
    // Commands not in the menus yield null, and callers such as OnViewToggle check for that.
    return found == actions_.end() ? nullptr : found->second;
}

bool MainWindow::Dispatch(int command) {
    // During a synchronisation the list is being replaced: only leaving the program is offered
    // beside the strip's own Cancel.
    if (IsSyncing() && command != Command::Exit && command != Command::Cancel) return false;
    // Property commands, and the download and deletion-mark commands, bypass the route table and
    // go to the quick actions. Dispatch returns true for them whatever the outcome.
    if (QuickActions::IsPropertyCommand(command)) return RunQuickAction(command), true;
    if (command == Command::DownloadAttachments || command == Command::MarkForDeletion)
        return RunQuickAction(command), true;
    return dvx::Route(*this, kCommandRoutes, command);
}

bool MainWindow::IsTreeShown() const { return tree_->Widget() && tree_->Widget()->isVisible(); }

bool MainWindow::IsSyncing() const { return syncing_; }

// ---- layout ----

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// Places everything from the widgets' size hints. The strip goes at the top and the search bar
// below it when visible. The list fills the rest down to the soft keys, and the progress strip
// lies over the list's bottom.
void MainWindow::Relayout() {
    const int W = width();
    const int keys = softKeys_->sizeHint().height();
    const int H = height() - keys;
    const int T = strip_->sizeHint().height();
    strip_->setGeometry(0, 0, W, T);
    const int S = search_ && search_->Bar()->isVisible() ? search_->Bar()->sizeHint().height() : 0;
    if (W > height()) {
        // A desktop window: the tree takes a third at most, beside the list rather than over it.
        const int treeWidth = W / 3;
        const int listLeft = IsTreeShown() ? treeWidth : 0;
        if (S) search_->Bar()->setGeometry(listLeft, T, W - listLeft, S);
        list_->setGeometry(listLeft, T + S, W - listLeft, H - T - S);
        tree_->Widget()->setGeometry(0, T, treeWidth, H - T);
    } else {
        if (S) search_->Bar()->setGeometry(0, T, W, S);
        list_->setGeometry(0, T + S, W, H - T - S);
        // Upright, the tree floats over the list, inset by one pixel and three quarters as wide:
        // 240 pixels in a 320-pixel-wide window.
        tree_->Widget()->setGeometry(1, T + 1, static_cast<int>(0.75 * W), H - T - 2);
    }
    const int L = ProgressStrip::HeightFor(progress_->fontMetrics()) + 8;
    // The progress strip overlaps the bottom of the list rather than shrinking it.
    progress_->setGeometry(0, H - L, W, L);
    softKeys_->setGeometry(0, H, W, keys);
}

// ---- events ----

bool MainWindow::event(QEvent* e) {
    // The posted user message opens the settings; any other user message number is swallowed.
    if (e->type() == UserMessageEvent::EventType()) {
        if (static_cast<UserMessageEvent*>(e)->Number() == dvx::kUserMessageOpenSettings) OnSettings(Command::Settings);
        return true;
    }
    // Focus that reaches the window itself is passed on to the list.
    if (e->type() == QEvent::FocusIn && list_) list_->setFocus();
    return QWidget::event(e);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // DestroyWindow sets destroying_ before calling close, which lets that close through. Any
    // other close attempt becomes Cancel, which is routed to OnExit.
    if (destroying_) {
        event->accept();
        return;
    }
    // Closing the window is the cancel command: the exit procedure decides.
    event->ignore();
    Dispatch(Command::Cancel);
}

void MainWindow::DestroyWindow() {
    // The placement is saved before destroying_ lets the close through.
    placer_->Save();
    destroying_ = true;
    close();
    // Destroyed is emitted after the close has been accepted.
    emit Destroyed();
}

void MainWindow::OnLoginDataDropped() {
    // The tree goes with the login data until the next log-in.
    tree_->Rebuild(LoginSnapshot{});
}

void MainWindow::OnNewLogin() {
    // A new login rebuilds the tree from the current snapshot and repaints the list's rows.
    tree_->Rebuild(*CurrentLogin());
    list_->viewport()->update();
}

// ---- list ----

void MainWindow::StartLoading() { loader_->Start(); }

void MainWindow::OnRowsLoaded(std::shared_ptr<std::vector<dvx::ListItem>> rows) {
    // While a search is showing results, the loaded rows are held back and the search reruns;
    // otherwise they replace the list's rows.
    if (search_->TakeLoadedRows(*rows)) return;
    rows_->Replace(std::move(*rows));
}

void MainWindow::SortList() { sort_->Sort(); }
dvx::AutoMenuPtr MainWindow::BuildSortMenu() { return sort_->BuildMenu(); }
dvx::AutoMenuPtr MainWindow::BuildQuickActionMenu() { return quickActions_->BuildMenu(); }
void MainWindow::RunQuickAction(int command) { quickActions_->Run(command); }

void MainWindow::OnSort(int) {
    // ChooseFromMenu returns the chosen sort command, or zero for none. The chosen command then
    // goes through Dispatch like a menu item.
    if (const int command = sort_->ChooseFromMenu()) Dispatch(command);
}
void MainWindow::OnSortColumn(int command) { sort_->ChooseColumn(command); }
void MainWindow::OnSortDirection(int command) { sort_->ChooseDirection(command); }

// ---- commands ----

void MainWindow::ShowFailedDialog() { dvx::ShowError(host_, u"Failed to create dialog!"); }

void MainWindow::OnSync(int) {
    // The tree panel is closed before the progress strip is shown over the list.
    if (IsTreeShown()) {
        strip_->TreeButton()->setChecked(false);
        tree_->Widget()->hide();
        Relayout();
    }
    progress_->raise();
    progress_->show();
    progress_->CancelKey()->show();
    // If the synchronisation will not start, the strip is hidden again and commands stay enabled.
    if (!sync_->Start()) {
        progress_->hide();
        return;
    }
    syncing_ = true;
    // The strip, the list and both soft keys are disabled. Together with Dispatch's check of
    // syncing_, this leaves Exit, Cancel and the strip's Cancel key usable.
    EnableCommands(false);
}

void MainWindow::OnSyncRestored() {
    syncing_ = false;
    // After the synchronisation, the search index is updated in the background and commands are
    // enabled again.
    search_->IndexAfterDownload();
    progress_->hide();
    EnableCommands(true);
}

void MainWindow::EnableCommands(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{strip_, list_, syncKey_, menuKey_}) w->setEnabled(enabled);
}

void MainWindow::OnSyncEnded(const SyncReport& report) {
    news_->SyncEnded();
    // An automatic synchronisation lists its errors without asking.
    if (autoSync_->IsRunning()) return;
    OfferSyncErrors(host_, report,
                    [this](const std::vector<tagSYNCERROR>& errors) { return ShowSyncErrorList(this, errors); });
}

void MainWindow::OnOpenTicket(int) { OpenSelected(Command::OpenInfo); }

void MainWindow::OnOpenPage(int command) { OpenSelected(command); }

void MainWindow::OpenSelected(int pageCommand) {
    // An empty list does nothing; a list with no selection gets an alert.
    if (list_->Count() == 0) return;
    dvx::AutoWaitCursor wait(host_);
    const int selected = list_->SelectedIndex();
    if (selected < 0) {
        dvx::ShowAlert(host_, u"No ticket is currently selected.");
        return;
    }
    const TicketListItemData* row = list_->Row(selected);
    TicketRecord ticket;
    // A row without data passes -1 as the ticket id.
    if (!LoadTicketForOpening(host_, row ? row->ticketid : -1, ticket)) return;
    OpenTicketRecord(ticket, pageCommand);
}

void MainWindow::ShowFromDesktop() {
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

void MainWindow::OpenFromDesktop(int ticketid) {
    ShowFromDesktop();
    // A ticket window or a box is open, or the list is being replaced: the window is all it gets.
    if (IsSyncing() || QApplication::activeModalWidget()) return;
    dvx::AutoWaitCursor wait(host_);
    TicketRecord ticket;
    if (!LoadTicketForOpening(host_, ticketid, ticket)) return;
    // The ticket's row is selected only if the current list holds it; opening goes ahead either
    // way.
    if (const int row = list_->FindRow(ticketid); row >= 0) list_->SelectRow(row);
    OpenTicketRecord(ticket, Command::OpenInfo);
}

void MainWindow::OpenTicketRecord(const TicketRecord& ticket, int pageCommand) {
    // The new-activity mark is cleared before the ticket window opens, on both the shown rows and
    // the held-back rows.
    search_->TicketOpened(ticket);
    // An opener supplied by the setup, when present, replaces the ticket window.
    if (setup_.openTicket) setup_.openTicket(ticket, pageCommand);
    else OpenTicketWindow(this, host_, ticket, pageCommand);
    emit TicketOpened(ticket.ticketid, pageCommand);
}

void MainWindow::OnFindTicket(int) {
    FindTicketDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Surrounding spaces are trimmed before the lookup.
    const QString typed = dialog.TicketId().trimmed();
    const dvx::String text = ToString(typed);
    dvx::AutoWaitCursor wait(host_);
    TicketRecord ticket;
    if (!FindTicketForOpening(host_, text, ticket)) return;
    if (const int row = list_->FindRow(ticket.ticketid); row >= 0) list_->SelectRow(row);
    OpenTicketRecord(ticket, Command::OpenInfo);
}

void MainWindow::OnFilter(int command) {
    // The menu command toggles the button as a tap on it does.
    if (command != Command::ViewAllButton) strip_->TreeButton()->toggle();
    QWidget* panel = tree_->Widget();
    if (panel->isVisible()) {
        panel->hide();
        list_->raise();
        list_->setFocus();
    } else {
        panel->raise();
        panel->show();
        panel->setFocus();
    }
    // The button's check state is then forced to match the panel, whatever state the toggle above
    // left it in.
    strip_->TreeButton()->setChecked(panel->isVisible());
    Relayout();
    tree_->ShowSelection();
}

void MainWindow::OnViewToggle(int command) {
    dvx::RegistryKey key;
    // Nothing changes unless the settings key opens.
    if (!key.Open()) return;
    QAction* item = Action(command);
    if (!item) return;
    const bool checkedBefore = item->isChecked();
    item->setChecked(!checkedBefore);
    const std::uint32_t bit = command == Command::ViewAssigned     ? kViewAssigned
                              : command == Command::ViewUnassigned ? kViewUnassigned
                                                                   : kViewMine;
    std::uint32_t bits = dvx::Settings::ReadViewBits();
    // The bits are re-read from the settings and changed by the item's state before the flip. An
    // unchecked item sets its bit and a checked one clears it; the list then reloads with the new
    // view.
    bits = checkedBefore ? bits & ~bit : bits | bit;
    dvx::Settings::WriteNumber(dvx::Settings::kViewBits, bits);
    StartLoading();
}

void MainWindow::OnSettings(int) {
    dvx::String before, after;
    dvx::Settings::ReadDatabasePath(before);
    const bool opened =
        setup_.openSettings ? setup_.openSettings(this) : OpenSettingsSheet(this, host_, loginDropped_.get());
    // A sheet that cannot open shows the generic failure and skips both the news refresh and the
    // reload.
    if (!opened) return ShowFailedDialog();
    news_->SettingsChanged();
    // Another database was chosen: the list shows what it holds.
    if (dvx::Settings::ReadDatabasePath(after) && after.View() != before.View()) StartLoading();
}

void MainWindow::OnManageDatabase(int) {
    int deleted = 0;
    // Only the default manager reports how many deletion marks were thrown away. With a manager
    // supplied by the setup, deleted stays zero and the list does not reload.
    const bool opened =
        setup_.openPendingChanges ? setup_.openPendingChanges(this) : OpenPendingChangeManager(this, host_, &deleted);
    if (!opened) return ShowFailedDialog();
    // A deletion mark thrown away leaves the list's mark behind until it is filled again.
    if (deleted > 0) StartLoading();
}

void MainWindow::OnAbout(int) {
    AboutBox about(this);
    // The About box is capped at the placer's available area so that it fits the screen.
    about.setMaximumSize(placer_->AvailableArea().size());
    about.exec();
}

void MainWindow::OnExit(int) {
    dvx::RegistryKey key;
    if (!key.Open()) return;
    // The settings decide what exit does. Unless ExitLeaves is 1, the window only saves its place
    // and minimises. With it, the window is destroyed, after a question only when AskBeforeExit is
    // 1.
    if (dvx::Settings::ReadExitLeaves() != 1) {
        placer_->Save();
        showMinimized();
        return;
    }
    if (dvx::Settings::ReadAskBeforeExit() != 1) {
        DestroyWindow();
        return;
    }
    // Any answer other than No destroys the window.
    if (host_.ShowMessage(u"Question", u"Are you sure you wish to exit DorvexMobile?", dvx::MessageButtons::YesNo,
                          dvx::MessageIcon::Question) != dvx::MessageAnswer::No)
        DestroyWindow();
}

}  // namespace DorvexMobile
