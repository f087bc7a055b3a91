#pragma once
#include <QDialog>
#include <QStackedWidget>
#include <QTabBar>
#include <vector>

#include "widgets/MsgRoute.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class DatabaseResetListener;
class SettingsPage;
class SoftKeyBar;

// The settings sheet: five pages (General, Display, Database, Tickets, Misc) with their tabs at
// the bottom and "Done" below them. Leaving a page, by another tab or by Done, asks it to
// validate and save; a page that answers false keeps the user on it. It opens with the focus in the
// first field; Ctrl+Tab and Ctrl+PageDown (with Shift, or PageUp: backwards) switch pages.
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    enum PageIndex { kGeneral, kDisplay, kDatabase, kTickets, kMisc, kPageCount };

    // listener hears when creating a database dropped the stored login data.
    SettingsSheet(QWidget* owner, dvx::Host& host, DatabaseResetListener* listener);

    // Runs a command: 1 is Done. False for any other.
    bool Dispatch(int command);

    SettingsPage* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    int CurrentPage() const { return stack_->currentIndex(); }
    QTabBar* Tabs() const { return tabs_; }
    SoftKeyBar* Keys() const { return keys_; }

protected:
    // Closing the window is Done: the pages decide whether it may close.
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitTabs();
    // The focus in the first field of the page on show.
    void FocusFirstField();
    void OnTabChanged(int index);
    void ShowPage(int index);
    void OnDone(int);

    static const dvx::MsgRoute<SettingsSheet> kCommandRoutes[];

    std::vector<SettingsPage*> pages_;
    QStackedWidget* stack_;
    QTabBar* tabs_;
    SoftKeyBar* keys_;
};

// Opens the settings sheet over owner's window and runs it until Done; false when it could not
// be made.
bool OpenSettingsSheet(QWidget* owner, dvx::Host& host, DatabaseResetListener* listener);

}  // namespace DorvexMobile
