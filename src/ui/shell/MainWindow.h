#pragma once
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "core/Host.h"
#include "core/Settings.h"
#include "shell/QuickActions.h"
#include "store/DatabaseLifecycle.h"
#include "sync/StageStart.h"
#include "widgets/ListView.h"
#include "widgets/MsgRoute.h"

namespace DorvexMobile {

class AutoSync;
class LoginWatch;
class CommandStrip;
class ListSearch;
class ProgressSink;
class ProgressStrip;
class QuietHost;
class SortControl;
class TicketListLoader;
class TicketView;
class TreeViewMgr;
struct TicketRecord;

// What the main window is built with. Tests pass their own host and stages.
struct MainWindowSetup {
    dvx::Host* host = nullptr;
    dvx::ListViewParams listParams;
    // Replace the settings sheet and the pending-change manager (tests); false from one makes its
    // command say "Failed to create dialog!".
    std::function<bool(QWidget* owner)> openSettings;
    std::function<bool(QWidget* owner)> openPendingChanges;
    // Receives the ticket the open commands loaded, with the page command.
    std::function<void(const TicketRecord& ticket, int pageCommand)> openTicket;
    // The four synchronisation stages.
    StageProcedures stages;
    // The automatic synchronisation counts its interval in these (tests shorten it).
    std::chrono::milliseconds autoSyncUnit = std::chrono::minutes(1);
};

// The main window: the soft keys "Sync" and "Menu", the command strip, the ticket list, the
// department tree over it and the progress strip of a synchronisation. Every command goes
// through one routing table, so anything can fire a command by its number.
class MainWindow : public QWidget, public DatabaseResetListener {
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
    ProgressSink* Sync() const { return sync_.get(); }
    TicketListLoader* Loader() const { return loader_; }
    QPushButton* SyncKey() const { return syncKey_; }
    QPushButton* MenuKey() const { return menuKey_; }
    ListSearch* Search() const { return search_; }
    AutoSync* Automatic() const { return autoSync_; }
    bool IsTreeShown() const;
    // While a synchronisation runs only its Cancel is offered.
    bool IsSyncing() const;

    // Places the window within a screen's available area: where the user left it, or fitted to
    // the screen; ShowPlaced then shows it maximised or not, as placed.
    void PlaceOnScreen(const QRect& available);
    // The same on the screen where the window was left, or the primary one.
    void PlaceOnItsScreen();
    void ShowPlaced();
    // A second start asked for the window: it comes back in the state it had, on the screen.
    void BringForward();
    // The normal geometry and the maximised state, kept in the settings between starts.
    dvx::Settings::WindowPlacement Placement() const;
    void SavePlacement();

    // Starts a new filling of the list.
    void StartLoading();
    // Sorts the rows by the stored column and direction.
    void SortList();
    // After a property change: the row follows it, moving or leaving the list. False without a row.
    bool UpdateRow(int index, RowProperty changed, const TicketRecord& ticket);

    // DatabaseResetListener
    void OnLoginDataDropped() override;

signals:
    // The window was destroyed by the exit procedure: the program ends.
    void Destroyed();
    // A ticket was loaded by an open command (until the ticket window exists, opening ends here).
    void TicketOpened(int ticketid, int pageCommand);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildSoftKeys();
    void BuildShortcuts();
    void OpenMainMenu();
    void PressLeftSoftKey();
    QMargins FrameMargins() const;
    void RefitWithFrame();
    void Relayout();
    void OnRowsLoaded(std::shared_ptr<std::vector<dvx::ListItem>> rows);
    void OnSyncEnded();
    void OnSyncRestored();
    // A login published new names, colours and a new tree.
    void OnNewLogin();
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

    void OpenSelected(int pageCommand);
    void OpenTicketRecord(const TicketRecord& ticket, int pageCommand);
    void DestroyWindow();

    static const dvx::MsgRoute<MainWindow> kCommandRoutes[];
    static const std::size_t kCommandRouteCount;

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
    std::unique_ptr<ProgressSink> sync_;
    ListSearch* search_ = nullptr;
    AutoSync* autoSync_ = nullptr;
    std::unique_ptr<QuickActions> quickActions_;
    std::unique_ptr<SortControl> sort_;
    // Lives exactly as long as this window: news posted from other threads checks it first.
    std::shared_ptr<void> alive_ = std::make_shared<char>();
    std::unique_ptr<LoginWatch> loginWatch_;
    bool destroying_ = false;
    bool syncing_ = false;
    bool placedMaximised_ = false;
    bool refittedWithFrame_ = false;
    bool altAlone_ = false;  // Alt went down without another key: its release opens the menu
};

}  // namespace DorvexMobile
