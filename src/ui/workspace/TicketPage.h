#pragma once
#include <QMenu>
#include <QWidget>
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
    // "Update" or "Send": true when everything was saved (nothing changed counts as saved).
    virtual bool Save() { return true; }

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

// The Forward page: its bar ("Send", and "Menu" with "Quote Replies"); the form comes with the
// forward composition.
class ForwardPage : public TicketPage {
    Q_OBJECT
public:
    ForwardPage(QWidget* parent, QWidget* barHost);
    QMenu* Menu() const { return menu_.get(); }
    // Nothing to send until the form exists.
    bool Save() override { return false; }

private:
    std::unique_ptr<QMenu> menu_;
};

// The Billing page: its bar ("Add New", "Cancel"); the entries come with billing.
class BillingPage : public TicketPage {
    Q_OBJECT
public:
    BillingPage(QWidget* parent, QWidget* barHost);
};

}  // namespace DorvexMobile
