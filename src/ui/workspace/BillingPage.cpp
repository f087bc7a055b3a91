/*
 * Shows the current ticket's billing entries in a three-column list and lets the user add, edit
 * and delete them. Load reads the rows from the queue database and tracks the highest billing id
 * seen. AddNew and EditSelected open a BillingEntryDialog whose saver queues the write through
 * QueueWrite and updates the list only after the write succeeds. DeleteSelected removes a row the
 * same way. Rows keep their billing id in column 0's user data, and RowOf finds them by it, so
 * every update goes by id rather than by position.
 */
#include "workspace/BillingPage.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "app/QueueBilling.h"
#include "app/QueueDatabase.h"
#include "core/Host.h"
#include "widgets/QueueWrite.h"
#include "widgets/Text.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/CurrentTicket.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {

using namespace Workspace;

namespace {
constexpr int kEditCommand = 40080;
constexpr int kDeleteCommand = 40082;
constexpr int kBillingMenu = 187;
constexpr int kBillingList = 1065;
// Shared by adding and editing when the write fails.
const char16_t kSaveFailed[] = u"An error occurred while trying to save billing data to the database!";
}  // namespace

QString BillingDuration(std::int32_t minutes) {
    // Whole hours are shown as hours. Example: 60 gives "1 hr", 120 gives "2 hrs", while 90 gives
    // "90 mins" and 0 gives "0 mins".
    if (minutes != 0 && minutes % 60 == 0)
        return minutes == 60 ? QStringLiteral("1 hr") : QString::asprintf("%d hrs", minutes / 60);
    return QString::asprintf("%d mins", minutes);
}

BillingPage::BillingPage(dvx::Host& host, QWidget* parent, QWidget* barHost)
    : TicketPage(Resource::BillingPage, parent), host_(host) {
    SoftKeyBar* bar = MakeBar(Resource::BillingBar, barHost);
    bar->AddKey(QStringLiteral("Add New"), Command::AddBilling);
    bar->AddKey(QStringLiteral("Cancel"), Command::Cancel);

    list_ = new QTreeWidget(this);
    list_->setObjectName(IdName(kBillingList));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Worked"), QStringLiteral("Billable"), QStringLiteral("Notes")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Right clicks come to the page as customContextMenuRequested instead of going to the list's
    // own menu handling.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->header()->setStretchLastSection(false);
    // The three columns share the page's whole width.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page filters the list's keys so that Return and Enter edit the selected row.
    list_->installEventFilter(this);
    list_->setAccessibleName(QStringLiteral("Billing entries"));
    setFocusProxy(list_);
    // A single click opens the editor for the clicked row.
    connect(list_, &QTreeWidget::itemClicked, this, [this] { EditSelected(); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // BuildMenu gives nothing when no row is selected, and then no menu appears.
        if (dvx::AutoMenuPtr menu = BuildMenu()) menu->exec(list_->viewport()->mapToGlobal(at));
    });
    Load();
}

std::int32_t BillingPage::CurrentTicketId() const {
    CurrentTicket current;
    return current->ticketid;
}

void BillingPage::Load() {
    QueueDatabase database;
    // When the database cannot be opened the list stays empty.
    if (!database.Open(host_)) return;
    std::vector<tagBILLABLE> entries;
    const bool read = ReadBillingEntries(database, CurrentTicketId(), entries);
    for (const tagBILLABLE& entry : entries) {
        // highest_ keeps the largest billing id shown, and AddNew numbers new entries above it.
        highest_ = std::max(highest_, entry.billingid);
        ShowRow(new QTreeWidgetItem(list_), entry);
    }
    // Rows that were read are still shown; the alert comes after them.
    if (!read) dvx::ShowAlert(host_, u"Unable to retrieve billing data for the active Ticket!");
}

void BillingPage::ShowRow(QTreeWidgetItem* item, const tagBILLABLE& entry) {
    item->setText(0, BillingDuration(entry.timespent));
    item->setText(1, BillingDuration(entry.timebillable));
    item->setText(2, ToQString(entry.notes));
    // The id kept here is what edit, delete and RowOf go by.
    item->setData(0, Qt::UserRole, entry.billingid);
}

// runDialog_, when set, runs the dialog instead of the modal exec().
int BillingPage::RunDialog(BillingEntryDialog& dialog) { return runDialog_ ? runDialog_(dialog) : dialog.exec(); }

// Returns whether the command belonged to this page.
bool BillingPage::HandleCommand(int command) {
    switch (command) {
        case Command::AddBilling: AddNew(); return true;
        case kEditCommand: EditSelected(); return true;
        case kDeleteCommand: DeleteSelected(); return true;
        default: return false;
    }
}

// A linear search by billing id; null when no row has it.
QTreeWidgetItem* BillingPage::RowOf(std::int32_t billingid) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == billingid) return item;
    }
    return nullptr;
}

void BillingPage::AddNew() {
    tagBILLABLE entry;
    entry.ticketid = CurrentTicketId();
    BillingEntryDialog dialog(host_, entry, this);
    // The saver runs from the dialog's Done and decides whether the dialog closes through
    // finished.
    dialog.SetSaver([this, &dialog, ticketid = entry.ticketid](const tagBILLABLE& typed, auto finished) {
        tagBILLABLE added = typed;
        // The new entry always belongs to the ticket that was current when Add New was pressed.
        added.ticketid = ticketid;
        // The next id above both this page's and any queued meanwhile by dorvex.
        const std::int32_t atLeast = highest_ + 1;
        QueueWrite::Start<std::optional<tagBILLABLE>>(
            &dialog, host_,
            [added, atLeast](QueueDatabase& database) mutable -> std::optional<tagBILLABLE> {
                if (!QueueBillingEntry(database, added, atLeast)) return std::nullopt;
                return added;
            },
            [this, finished](std::optional<std::optional<tagBILLABLE>> queued) {
                // A database that cannot be opened has been reported by the opener; this follows it.
                if (!queued || !*queued) {
                    dvx::ShowError(host_, kSaveFailed);
                    return finished(false);
                }
                // The id the queue chose becomes the new highest, so the next addition starts
                // above it.
                highest_ = (*queued)->billingid;
                ShowRow(new QTreeWidgetItem(list_), **queued);
                finished(true);
            });
    });
    RunDialog(dialog);
}

void BillingPage::EditSelected() {
    QTreeWidgetItem* item = list_->currentItem();
    // Only a row that is both current and selected can be edited.
    if (list_->topLevelItemCount() == 0 || !item || !item->isSelected()) return;
    const std::int32_t billingid = item->data(0, Qt::UserRole).toInt();
    tagBILLABLE entry;
    {
        QueueDatabase database;
        if (!database.Open(host_)) return;
        bool found = false;
        // The entry is read again from the database instead of from the row, which shows times and
        // notes only.
        if (!ReadBillingEntry(database, CurrentTicketId(), billingid, entry, found) || !found) {
            dvx::ShowError(host_, u"An error occurred while trying to retrieve billing data from the database!");
            return;
        }
    }
    BillingEntryDialog dialog(host_, entry, this);
    dialog.SetSaver([this, &dialog](const tagBILLABLE& edited, auto finished) {
        QueueWrite::Start<WriteOutcome>(
            &dialog, host_,
            [edited](QueueDatabase& database) {
                // WriteOutcome::Of pairs the rewrite's result with the database it ran on, for the
                // failure message.
                return WriteOutcome::Of(database, RewriteBillingEntry(database, edited));
            },
            [this, edited, finished](std::optional<WriteOutcome> rewritten) {
                if (!rewritten || !rewritten->written) {
                    // With no outcome at all, a default WriteOutcome reports the failure with the
                    // generic message.
                    rewritten.value_or(WriteOutcome{}).ShowFailure(host_, kSaveFailed);
                    return finished(false);
                }
                // The row is looked up again by id and left alone if it is no longer in the list.
                if (QTreeWidgetItem* row = RowOf(edited.billingid)) ShowRow(row, edited);
                finished(true);
            });
    });
    RunDialog(dialog);
}

void BillingPage::DeleteSelected() {
    if (host_.ShowMessage(u"Question", u"Are you sure you want to delete this billing entry?",
                          dvx::MessageButtons::YesNo, dvx::MessageIcon::Exclamation) != dvx::MessageAnswer::Yes)
        return;
    QTreeWidgetItem* item = list_->currentItem();
    if (list_->topLevelItemCount() == 0 || !item || !item->isSelected()) return;
    bool ok = false;
    // A row whose stored id cannot be read as a number is reported instead of deleted.
    const std::int32_t billingid = item->data(0, Qt::UserRole).toInt(&ok);
    if (!ok) {
        dvx::ShowError(host_, u"Unable to get information from list view!");
        return;
    }
    const std::int32_t ticketid = CurrentTicketId();
    QueueWrite::Start<WriteOutcome>(
        this, host_,
        [ticketid, billingid](QueueDatabase& database) {
            return WriteOutcome::Of(database, DeleteBillingEntry(database, ticketid, billingid));
        },
        [this, billingid](std::optional<WriteOutcome> deleted) {
            // A database that cannot be opened has been reported by the opener.
            if (!deleted) return;
            if (!deleted->written) {
                deleted->ShowFailure(host_, u"An error occurred while trying to delete billing entry!");
                return;
            }
            // The row leaves the list only after the delete succeeded; RowOf gives null for a row
            // already gone, and deleting null does nothing.
            delete RowOf(billingid);
        });
}

dvx::AutoMenuPtr BillingPage::BuildMenu() {
    QTreeWidgetItem* item = list_->currentItem();
    if (list_->topLevelItemCount() == 0 || !item || !item->isSelected()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Example: the menu's object name is "menu187".
    menu->setObjectName(QStringLiteral("menu%1").arg(kBillingMenu));
    const std::pair<const char*, int> items[] = {{"Edit...", kEditCommand}, {"Delete", kDeleteCommand}};
    for (const auto& [text, command] : items) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(command);
        // Each action runs its command directly when it is triggered.
        connect(action, &QAction::triggered, this, [this, command = command] { HandleCommand(command); });
    }
    return menu;
}

bool BillingPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelected();
            // Consumed, so the list never sees the key.
            return true;
        }
    }
    return TicketPage::eventFilter(watched, event);
}

void BillingPage::resizeEvent(QResizeEvent* event) {
    TicketPage::resizeEvent(event);
    list_->setGeometry(rect());
    const int w = width();
    // The columns take 20%, 20% and 60% of the width. Example: 300 pixels give 60, 60 and 180.
    list_->setColumnWidth(0, w * 2 / 10);
    list_->setColumnWidth(1, w * 2 / 10);
    list_->setColumnWidth(2, w * 6 / 10);
}

}  // namespace DorvexMobile
