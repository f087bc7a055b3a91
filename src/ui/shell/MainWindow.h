#pragma once
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "app/Synchronization.h"
#include "core/Host.h"
#include "shell/QuickActions.h"
#include "widgets/ListView.h"
#include "widgets/MsgRoute.h"

namespace DorvexMobile {

class AutoSync;
class CommandStrip;
class DatabaseResetListener;
class DesktopNews;
class ListSearch;
class LoginWatch;
class ProgressStrip;
class QuietHost;
class RowUpdates;
class SortControl;
class TicketListLoader;
class TicketView;
class TreeViewMgr;
class WindowPlacer;
struct TicketRecord;

// What the main window is built with. Tests pass their own host and stages.
struct MainWindowSetup {
    dvx::Host* host = nullptr;
    dvx::ListViewParams listParams;
    // Replace the settings sheet and the pending-change manager (tests); false from one makes its
    // command say "Failed to create dialog!".
    std::function<bool(QWidget* owner)> openSettings;
    std::function<bool(QWidget* owner)> openPendingChanges;
    // Stands in for the ticket window (tests): receives the ticket an open command loaded, with the
    // page command.
    std::function<void(const TicketRecord& ticket, int pageCommand)> openTicket;
    // Stand-ins for the four synchronisation stages (tests).
    SyncStageProcedures stages;
    // The automatic synchronisation counts its interval in these (tests shorten it).
    std::chrono::milliseconds autoSyncUnit = std::chrono::minutes(1);
    // How long the desktop's notification service may take to answer.
    std::chrono::milliseconds busDeadline = std::chrono::seconds(2);
};

// The main window: the soft keys "Sync" and "Menu", the command strip, the ticket list, the
// department tree over it and the progress strip of a synchronisation. It lays them out and
// routes every command through one table, so anything can fire a command by its number.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs a command; false when no handler has its number.
    bool Dispatch(int command);

    // The menu item of a command, or null.
    QAction* Action(int command) const;
    QMenu* MainMenu() const { return menu_.get(); }
    // The sort menu with its texts and marks, as it would open now.
    dvx::AutoMenuPtr BuildSortMenu();
    // The quick-action menu of the selected row, or null when there is none to show.
    dvx::AutoMenuPtr BuildQuickActionMenu();
    // Runs a quick-action command on the selected row.
    void RunQuickAction(int command);

    CommandStrip* Strip() const { return strip_; }
    TicketView* List() const { return list_; }
    TreeViewMgr* Tree() const { return tree_; }
    ProgressStrip* Progress() const { return progress_; }
    Synchronization* Sync() const { return sync_.get(); }
    TicketListLoader* Loader() const { return loader_; }
    QPushButton* SyncKey() const { return syncKey_; }
    QPushButton* MenuKey() const { return menuKey_; }
    ListSearch* Search() const { return search_; }
    AutoSync* Automatic() const { return autoSync_; }
    DesktopNews* News() const { return news_; }
    WindowPlacer& Placer() const { return *placer_; }
    RowUpdates& Rows() const { return *rows_; }
    bool IsTreeShown() const;
    // While a synchronisation runs only its Cancel is offered.
    bool IsSyncing() const;

    // Starts a new filling of the list.
    void StartLoading();
    // Sorts the rows by the stored column and direction.
    void SortList();

signals:
    // The window was destroyed by the exit procedure: the program ends.
    void Destroyed();
    // An open command loaded a ticket and handed it to the ticket window.
    void TicketOpened(int ticketid, int pageCommand);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildSoftKeys();
    void BuildShortcuts();
    void OpenMainMenu();
    void PressLeftSoftKey();
    void Relayout();
    void OnRowsLoaded(std::shared_ptr<std::vector<dvx::ListItem>> rows);
    void OnSyncEnded(const SyncReport& report);
    void OnSyncRestored();
    // A login published new names, colours and a new tree.
    void OnNewLogin();
    // A new database dropped the stored login data.
    void OnLoginDataDropped();
    // The command strip, the list and the soft keys; off while a synchronisation runs.
    void EnableCommands(bool enabled);
    void ShowFailedDialog();

    // Command handlers.
    void OnSync(int);
    void OnOpenTicket(int);
    void OnFindTicket(int);
    void OnFilter(int);
    void OnSort(int);
    void OnViewToggle(int command);
    void OnSettings(int);
    void OnManageDatabase(int);
    void OnAbout(int);
    void OnExit(int);
    void OnSortColumn(int command);
    void OnSortDirection(int command);
    void OnOpenPage(int command);

    // The desktop asks for the window (a notification, the tray), on a ticket or on the list.
    void ShowFromDesktop();
    void OpenFromDesktop(int ticketid);
    void OpenSelected(int pageCommand);
    void OpenTicketRecord(const TicketRecord& ticket, int pageCommand);
    void DestroyWindow();

    static const dvx::MsgRoute<MainWindow> kCommandRoutes[];

    MainWindowSetup setup_;
    dvx::Host& host_;
    CommandStrip* strip_ = nullptr;
    TicketView* list_ = nullptr;
    TreeViewMgr* tree_ = nullptr;
    ProgressStrip* progress_ = nullptr;
    QWidget* softKeys_ = nullptr;
    QPushButton* syncKey_ = nullptr;
    QPushButton* menuKey_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::map<int, QAction*> actions_;
    TicketListLoader* loader_ = nullptr;
    std::unique_ptr<QuietHost> quietHost_;  // the synchronisation's host; outlives it
    std::unique_ptr<Synchronization> sync_;
    ListSearch* search_ = nullptr;
    AutoSync* autoSync_ = nullptr;
    DesktopNews* news_ = nullptr;
    WindowPlacer* placer_ = nullptr;
    std::unique_ptr<QuickActions> quickActions_;
    std::unique_ptr<SortControl> sort_;
    std::unique_ptr<RowUpdates> rows_;
    std::unique_ptr<DatabaseResetListener> loginDropped_;
    // Lives exactly as long as this window: news posted from other threads checks it first.
    std::shared_ptr<void> alive_ = std::make_shared<char>();
    std::unique_ptr<LoginWatch> loginWatch_;
    bool destroying_ = false;
    bool syncing_ = false;
};

}  // namespace DorvexMobile
