#pragma once
#include <QDialog>
#include <array>

#include "widgets/MsgRoute.h"
#include "widgets/SoftKeyBar.h"
#include "workspace/PageFlags.h"
#include "workspace/WorkspaceIds.h"

class QTabBar;

namespace dvx {
class Host;
}

namespace DorvexMobile {

class BillingPage;
class ForwardPage;
class InfoPage;
class SectionPage;
class TicketPage;

// The ticket window: five pages behind a tab strip over the ticket in CurrentTicket (which the
// opener holds locked while the window is open). Keys at the tab strip move between tabs (or,
// on the Info page with several pages of posts, turn the page), Enter closes (or, on a page that
// takes no keys from the strip, enters the page), Tab moves on to the page, any other key goes
// to the shown page's key target. Ctrl+Tab and Ctrl+PageDown (with Shift, or PageUp: backwards)
// switch tabs from anywhere. Closing discards unsaved edits without asking; while "Update" or
// "Send" is being written the window stays open, and closes when it is written.
class TicketWindow : public QDialog {
    Q_OBJECT
public:
    // command: the open command, which picks the first page. largeScreen: -1 asks the screen.
    TicketWindow(dvx::Host& host, int command, QWidget* parent = nullptr, int largeScreen = -1);
    ~TicketWindow() override;

    // Runs a command by its number: the shown page's own first, then the window's; false when
    // nothing handles it.
    bool Dispatch(int command);
    void ShowPage(int index);
    int ShownPage() const { return shown_; }
    TicketPage* Page(int index) const { return pages_[static_cast<std::size_t>(index)]; }
    InfoPage* Info() const;
    SectionPage* ReplyPage() const;
    SectionPage* ReleasePage() const;
    ForwardPage* Forward() const;
    BillingPage* Billing() const;
    // The ticket list follows the property changes saved here.
    void SetListFollower(const ListFollower& follower);
    QTabBar* Tabs() const { return tabs_; }
    SoftKeyBar* WindowBar() const { return bar_; }
    // The bar in view: the shown page's, or the window's own on the Info page.
    SoftKeyBar* ShownBar() const;
    // "Update" or "Send" is being written.
    bool Saving() const { return saving_; }
    // Refused while Saving.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Relayout();
    bool OnTabKey(QKeyEvent* key);
    // Ctrl+Tab and its kin: the next (+1) or previous (-1) tab, round the ends.
    void StepTab(int step);

    void OnUpdate(int);
    void OnCancel(int);
    void OnReplyKey(int);

    static const dvx::MsgRoute<TicketWindow> kCommandRoutes[];

    dvx::Host& host_;
    QTabBar* tabs_ = nullptr;
    SoftKeyBar* bar_ = nullptr;
    std::array<TicketPage*, Workspace::kPageCount> pages_{};
    int shown_ = -1;
    bool saving_ = false;
};

}  // namespace DorvexMobile
