/*
 * Lists the changes waiting in the queue database and deletes the selected ones. PendingChangeItem
 * holds one entry with its three texts and sorts by text ignoring case; PendingListView sizes its
 * columns on each resize and turns a tap-and-hold into a context-menu request.
 * PendingChangeManager fills the list once on opening, sends soft keys, the Delete key and the
 * context menu through Dispatch and kCommandRoutes, and drops changes on a QueueWrite job. While
 * that job runs, deleting_ blocks both closing and a second delete until the result handler clears
 * it.
 */
#include "settings/PendingChangeManager.h"

#include <QGestureEvent>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QTapAndHoldGesture>
#include <QVBoxLayout>

#include "app/ChangesBeingSent.h"
#include "app/PendingChanges.h"
#include "app/QueueDatabase.h"
#include "core/Host.h"
#include "settings/SettingsIds.h"
#include "widgets/QueueWrite.h"
#include "widgets/DialogPlace.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/Text.h"

namespace DorvexMobile {

using namespace SettingsIds;

PendingChangeItem::PendingChangeItem(PendingChangeEntry entry) : entry_(std::move(entry)) {
    setText(PendingChangeManager::kTicketId, ToQString(entry_.displayId));
    setText(PendingChangeManager::kActionType, ToQString(entry_.actionType));
    setText(PendingChangeManager::kData, ToQString(entry_.dataText));
    setTextAlignment(PendingChangeManager::kTicketId, Qt::AlignLeft | Qt::AlignVCenter);
    setTextAlignment(PendingChangeManager::kActionType, Qt::AlignCenter);
    setTextAlignment(PendingChangeManager::kData, Qt::AlignLeft | Qt::AlignVCenter);
    // A non-zero sentBy marks a change that is being sent.
    if (entry_.sentBy != 0) {
        // Its kind keeps the column's sort; the mark follows it and is said whole on hover.
        const QString mark = ToQString(BeingSentMark(entry_.sentBy));
        // The kind comes first so that sorting by this column still groups rows by kind, with the
        // mark after the comma.
        setText(PendingChangeManager::kActionType, ToQString(entry_.actionType) + QStringLiteral(", ") + mark);
        for (int column = 0; column < 3; ++column) setToolTip(column, mark);
    }
}

bool PendingChangeItem::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QString a = text(column), b = other.text(column);
    // Example: "abc" and "ABD" fold to different texts, so abc sorts first; "abc" and "ABC" fold
    // equal, and the exact comparison by UTF-16 code units then puts "ABC" first, because 'A' is
    // 65 and 'a' is 97.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

PendingListView::PendingListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(IdName(Control::PendingList));
    setColumnCount(3);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Extended selection lets several rows be picked with Ctrl or Shift and deleted together.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    auto* header = new QTreeWidgetItem(
        QStringList{QStringLiteral("Ticket ID"), QStringLiteral("Action Type"), QStringLiteral("Data")});
    header->setTextAlignment(PendingChangeManager::kTicketId, Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextAlignment(PendingChangeManager::kActionType, Qt::AlignCenter);
    header->setTextAlignment(PendingChangeManager::kData, Qt::AlignLeft | Qt::AlignVCenter);
    setHeaderItem(header);
    // Fixed sections: the widths come only from resizeEvent.
    this->header()->setSectionResizeMode(QHeaderView::Fixed);
    this->header()->setStretchLastSection(false);
    // Clickable sections deliver sectionClicked to SortBy; no indicator is shown because the order
    // is always ascending.
    this->header()->setSectionsClickable(true);
    this->header()->setTextElideMode(Qt::ElideRight);
    this->header()->setSortIndicatorShown(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport must accept touch events and grab the gesture, or no tap-and-hold gesture
    // reaches viewportEvent.
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    viewport()->grabGesture(Qt::TapAndHoldGesture);
}

void PendingListView::resizeEvent(QResizeEvent* event) {
    // The base class runs first so the viewport has its new width. The data column takes the
    // remainder so the three sum exactly: a width of 301 gives 75, 75 and 151.
    QTreeWidget::resizeEvent(event);
    const int width = viewport()->width();
    setColumnWidth(PendingChangeManager::kTicketId, width / 4);
    setColumnWidth(PendingChangeManager::kActionType, width / 4);
    setColumnWidth(PendingChangeManager::kData, width - 2 * (width / 4));
}

bool PendingListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // Only a finished hold opens the menu; its position is in screen coordinates and is mapped
        // to viewport coordinates, which is what a right click also reports, and the event is
        // consumed.
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            emit customContextMenuRequested(viewport()->mapFromGlobal(hold->position().toPoint()));
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

// OK and Cancel both close; the Delete key and the menu item both delete.
const dvx::MsgRoute<PendingChangeManager> PendingChangeManager::kCommandRoutes[] = {
    {Command::Ok, &PendingChangeManager::OnClose},
    {Command::Cancel, &PendingChangeManager::OnClose},
    {Command::DeleteKey, &PendingChangeManager::OnDelete},
    {Command::DeleteItem, &PendingChangeManager::OnDelete},
};

PendingChangeManager::PendingChangeManager(QWidget* owner, dvx::Host& host) : QDialog(owner), host_(host) {
    setObjectName(IdName(Resource::PendingDialog));
    setWindowTitle(QStringLiteral("Manage Database"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_ = new PendingListView(this);
    layout->addWidget(list_, 1);
    keys_ = new SoftKeyBar(Resource::PendingMenuBar, this);
    keys_->AddKey(QStringLiteral("Delete"), Command::DeleteKey);
    keys_->AddKey(QStringLiteral("Done"), Command::Cancel);
    layout->addWidget(keys_);
    connect(keys_, &SoftKeyBar::Command, this, [this](int command) { Dispatch(command); });
    // Return is Done; the Delete key is the soft key "Delete", question included.
    keys_->SetDefaultKey(Command::Cancel);
    auto* deleteKey = new QShortcut(QKeySequence(QKeySequence::Delete), this);
    deleteKey->setContext(Qt::WindowShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { Dispatch(Command::DeleteKey); });
    // A header click sorts by that column, always ascending.
    connect(list_->header(), &QHeaderView::sectionClicked, this, &PendingChangeManager::SortBy);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        dvx::AutoMenuPtr menu = BuildContextMenu();
        // exec returns null when the menu is dismissed; the chosen action's data is the command
        // number to run.
        if (QAction* chosen = menu->exec(list_->viewport()->mapToGlobal(at))) Dispatch(chosen->data().toInt());
    });
    PlaceOverOwner(*this, owner);
    Fill();
    // A keyboard user starts on the first row, ready to read or delete it.
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    list_->setFocus();
}

bool PendingChangeManager::Dispatch(int command) { return dvx::Route(*this, kCommandRoutes, command); }

dvx::AutoMenuPtr PendingChangeManager::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("menu%1").arg(Resource::PendingMenu));
    menu->addAction(QStringLiteral("Delete"))->setData(Command::DeleteItem);
    return menu;
}

PendingChangeItem* PendingChangeManager::Row(int index) const {
    // The cast holds because Fill adds only PendingChangeItem rows.
    return static_cast<PendingChangeItem*>(list_->topLevelItem(index));
}

void PendingChangeManager::Fill() {
    QueueDatabase database;
    // When the database cannot be opened, the dialog still opens with an empty list.
    if (!database.Open(host_)) return;
    std::vector<PendingChangeEntry> entries;
    // A query that fails leaves the rows read before it, unsorted, and says nothing.
    const bool complete = ListPendingChanges(database, entries);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    // Each entry is moved into its row, leaving the vector's entries moved-from.
    for (PendingChangeEntry& entry : entries) rows.append(new PendingChangeItem(std::move(entry)));
    list_->addTopLevelItems(rows);
    // Sorted by ticket id only when the whole queue was read.
    if (complete) SortBy(kTicketId);
}

void PendingChangeManager::SortBy(int column) { list_->sortItems(column, Qt::AscendingOrder); }

void PendingChangeManager::OnClose(int command) {
    // Goes through the done override, so closing is refused while a delete runs.
    done(command == Command::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void PendingChangeManager::OnDelete(int) {
    // Does nothing, not even asking, while a delete is running or when no row is selected.
    if (deleting_ || list_->selectedItems().isEmpty()) return;
    if (host_.ShowMessage(u"Alert",
                          u"Are you sure you wish to delete the selected items?  This process is irreversible!",
                          dvx::MessageButtons::YesNo, dvx::MessageIcon::Exclamation) != dvx::MessageAnswer::Yes)
        return;
    // The rows stay while the changes are dropped: the dialog takes no input until then.
    std::vector<PendingChangeItem*> rows;
    std::vector<PendingChangeEntry> entries;
    // Rows and entries are gathered in the same order, so rows[i] and entries[i] stand for the
    // same change; the result handler pairs outcomes with rows by that index.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (PendingChangeItem* row = Row(i); row->isSelected()) {
            rows.push_back(row);
            entries.push_back(row->Entry());
        }
    }
    deleting_ = true;
    // The job owns its own copies of the entries and returns one outcome for each, in the same
    // order.
    QueueWrite::Start<std::vector<WriteOutcome>>(
        this, host_,
        [entries = std::move(entries)](QueueDatabase& database) {
            std::vector<WriteOutcome> dropped;
            for (const PendingChangeEntry& entry : entries)
                dropped.push_back(WriteOutcome::Of(database, DropPendingChange(database, entry)));
            return dropped;
        },
        [this, rows = std::move(rows)](std::optional<std::vector<WriteOutcome>> dropped) {
            // Cleared first, so the dialog can close again even when no result came.
            deleting_ = false;
            // A database that cannot be opened has been reported by the opener.
            if (!dropped) return;
            int failures = 0;
            WriteOutcome refused;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // A missing outcome counts as a failure. Deleting a row removes it from the tree.
                // Example: outcomes written, refused and failed for three rows delete the first
                // row, count two failures and show the being-sent text, not the general error.
                if (i < dropped->size() && (*dropped)[i].written) {
                    delete rows[i];
                    ++deleted_;
                } else {
                    ++failures;
                    // Only the last refusing outcome is kept; its text is the one shown.
                    if (i < dropped->size() && (*dropped)[i].refusedBy != 0) refused = (*dropped)[i];
                }
            }
            // A change being sent cannot be un-sent: nothing may say it was deleted.
            if (refused.refusedBy != 0)
                dvx::ShowError(host_, BeingSentText(refused.refusedBy));
            else if (failures > 0)
                dvx::ShowError(host_,
                               u"One or more items were unable to be deleted.  Your database may still contain "
                               u"some items you attempted to delete.");
            else
                dvx::ShowInformation(host_, u"All selected items were successfully deleted.");
        });
}

void PendingChangeManager::done(int result) {
    // While changes are being dropped, every close request, from a key or the title bar, is
    // ignored.
    if (!deleting_) QDialog::done(result);
}

bool OpenPendingChangeManager(QWidget* owner, dvx::Host& host, int* deleted) {
    // The dialog lives on the stack; exec runs it modally, and the count is read after it has
    // closed.
    PendingChangeManager manager(owner, host);
    manager.exec();
    if (deleted) *deleted = manager.Deleted();
    return true;
}

}  // namespace DorvexMobile
