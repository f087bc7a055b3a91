#pragma once
#include <QDialog>
#include <QTreeWidget>

#include "core/ChangeRecords.h"
#include "widgets/MsgRoute.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SoftKeyBar;

// One row of the manager: the queued change it stands for and its three texts.
class PendingChangeItem : public QTreeWidgetItem {
public:
    explicit PendingChangeItem(PendingChangeEntry entry);
    const PendingChangeEntry& Entry() const { return entry_; }
    // Ascending by the text of the column the list is sorted by; case is ignored, but texts that
    // differ only in case still keep one order. Ticket ids compare as text: "10" before "9".
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    PendingChangeEntry entry_;
};

// The list of the manager: three columns a quarter, a quarter and half as wide as the list; a
// held finger asks for the context menu as a right click does.
class PendingListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit PendingListView(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

// "Manage database": every change waiting for the next synchronisation, to be thrown away for
// good. The list is what the queue held when the dialog opened; deletions change both.
class PendingChangeManager : public QDialog {
    Q_OBJECT
public:
    enum Column { kTicketId, kActionType, kData };

    PendingChangeManager(QWidget* owner, dvx::Host& host);

    // Runs a command: 1 and 2 close, 1072 and 40090 delete the selected rows. False for others.
    bool Dispatch(int command);
    // The context menu with its one item "Delete".
    dvx::AutoMenuPtr BuildContextMenu();
    // Orders the rows by a column's text, ascending.
    void SortBy(int column);

    QTreeWidget* List() const { return list_; }
    SoftKeyBar* Keys() const { return keys_; }
    PendingChangeItem* Row(int index) const;
    // How many queued changes this dialog has deleted.
    int Deleted() const { return deleted_; }
    // The selected changes are being dropped: the dialog stays open until they are.
    bool Deleting() const { return deleting_; }
    void done(int result) override;

private:
    void Fill();
    void OnClose(int command);
    void OnDelete(int);

    static const dvx::MsgRoute<PendingChangeManager> kCommandRoutes[];

    dvx::Host& host_;
    PendingListView* list_;
    SoftKeyBar* keys_;
    int deleted_ = 0;
    bool deleting_ = false;
};

// Opens the manager over owner's window and runs it until it is closed; false when it could not
// be made. deleted (optional) receives how many changes were thrown away.
bool OpenPendingChangeManager(QWidget* owner, dvx::Host& host, int* deleted = nullptr);

}  // namespace DorvexMobile
