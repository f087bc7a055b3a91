#pragma once
#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/SoftKeyBar.h"

namespace DorvexMobile {

// One page of the ticket window. The window tells it when it is shown or hidden and asks it
// which widget takes the keys that arrive at the tab strip. A page with a soft-key bar shows it
// while the page is shown; its keys come back to the window as commands.
class TicketPage : public QWidget {
    Q_OBJECT
public:
    TicketPage(int resource, QWidget* parent);

    // Page shown: a page with a bar shows it (and, once its forms exist, refills them).
    virtual void OnShown();
    // Page hidden: the bar goes; edits stay in the controls.
    virtual void OnHidden();
    // The widget for keys that reach the tab strip, or null (keys are dropped).
    virtual QWidget* KeyTarget() { return nullptr; }
    // "Update" or "Send": queues what the user changed, off the GUI thread, then tells finished
    // (on the GUI thread, at once when there is nothing to write) whether the window may close.
    virtual void Save(std::function<void(bool mayClose)> finished) { finished(true); }
    // A command of the page's own (its bar or menus); false when the page has none by that number.
    virtual bool HandleCommand(int) { return false; }

    SoftKeyBar* Bar() const { return bar_; }
    int Resource() const { return resource_; }

signals:
    void Command(int command);

protected:
    // The page's bar is a child of barHost (the window), which places it along its bottom edge.
    SoftKeyBar* MakeBar(int resource, QWidget* barHost);

private:
    int resource_;
    SoftKeyBar* bar_ = nullptr;
};

}  // namespace DorvexMobile
