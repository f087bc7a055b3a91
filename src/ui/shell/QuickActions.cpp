// The quick actions of the ticket list: the press-and-hold menu of the selected row and what its
// commands do offline.
#include "shell/QuickActions.h"

#include <QActionGroup>

#include "app/AttachmentWish.h"
#include "app/ChangeProperty.h"
#include "app/DeletionMark.h"
#include "app/LoginData.h"
#include "app/QueueDatabase.h"
#include "core/TicketRecord.h"
#include "shell/Ids.h"
#include "shell/TicketView.h"
#include "widgets/QueueWrite.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {

// Status and priority items carry the id after their base; ids above this are not listed.
constexpr int kLargestListedId = 256;

// Inclusive on both ends: StatusBase+0 through StatusBase+256. Because ChangeProperty tests the
// status range first, a command lying in both ranges would be taken as a status.
bool InRange(int command, int base) { return command >= base && command <= base + kLargestListedId; }

}  // namespace

QuickActions::QuickActions(dvx::Host& host, TicketView& list, UpdateRow updateRow, OpenSelected openSelected)
    : host_(host), list_(list), updateRow_(std::move(updateRow)), openSelected_(std::move(openSelected)) {}

bool QuickActions::IsPropertyCommand(int command) {
    return InRange(command, Command::StatusBase) || InRange(command, Command::PriorityBase);
}

// Returns null for an empty list, no selection, a pending write, or a queue database that will not
// open. The two check marks come from the database, not from the row's flags.
dvx::AutoMenuPtr QuickActions::BuildMenu() {
    const int selected = list_.SelectedIndex();
    const TicketListItemData* row = list_.Row(selected);
    // One change at a time: the next waits until the last is written.
    if (list_.Count() == 0 || selected < 0 || !row || writing_) return nullptr;
    QueueDatabase database;
    if (!database.Open(host_)) return nullptr;
    const bool wanted = WantsAttachments(database, row->ticketid);
    const bool deleted = MarkedForDeletion(database, row->ticketid);

    auto menu = std::make_unique<QMenu>();
    // The object name carries the resource id of the quick action menu.
    menu->setObjectName(QStringLiteral("menu%1").arg(Resource::QuickActionMenu));
    // Each item stores its command in its data; whoever runs the menu reads that value back and
    // passes it to Run.
    auto add = [](QMenu* into, int command, const QString& text) {
        QAction* action = into->addAction(text);
        action->setData(command);
        return action;
    };
    QAction* attachments = add(menu.get(), Command::DownloadAttachments, QStringLiteral("Download Attachments"));
    attachments->setCheckable(true);
    attachments->setChecked(wanted);
    menu->addSeparator();
    QAction* deletion = add(menu.get(), Command::MarkForDeletion, QStringLiteral("Mark for Deletion"));
    deletion->setCheckable(true);
    // While a ticket is marked for deletion its attachment wish cannot be toggled from here.
    if (deleted) {
        deletion->setChecked(true);
        attachments->setEnabled(false);
    }
    menu->addSeparator();
    QMenu* statuses = menu->addMenu(QStringLiteral("Status"));
    QMenu* priorities = menu->addMenu(QStringLiteral("Priority"));
    {
        // The login snapshot is held only inside this block, for the two loops that read its
        // status and priority lists.
        const LoginSnapshotPtr login = CurrentLogin();
        // An action group is exclusive by default, so only one status is checked. The group is
        // parented to the submenu and goes away with it.
        auto* statusGroup = new QActionGroup(statuses);
        for (const tagSTATUS& s : login->statuses) {
            // The command encodes the status id, e.g. id 5 becomes StatusBase+5; ChangeProperty
            // subtracts the base to get 5 back.
            QAction* a = add(statuses, Command::StatusBase + s.ticketstatusid, AsCaption(ToQString(s.title)));
            a->setCheckable(true);
            a->setChecked(s.ticketstatusid == row->ticketstatusid);
            statusGroup->addAction(a);
        }
        auto* priorityGroup = new QActionGroup(priorities);
        for (const tagPRIORITY& p : login->priorities) {
            QAction* a = add(priorities, Command::PriorityBase + p.priorityid, AsCaption(ToQString(p.title)));
            a->setCheckable(true);
            a->setChecked(p.priorityid == row->priorityid);
            priorityGroup->addAction(a);
        }
    }
    menu->addSeparator();
    QMenu* open = menu->addMenu(QStringLiteral("Open and View"));
    add(open, Command::OpenInfo, QStringLiteral("Info"));
    add(open, Command::OpenReply, QStringLiteral("Reply"));
    add(open, Command::OpenRelease, QStringLiteral("Release"));
    add(open, Command::OpenForward, QStringLiteral("Forward"));
    add(open, Command::OpenBilling, QStringLiteral("Billing"));
    return menu;
}

// Property commands are decoded first, and anything not matched is ignored.
void QuickActions::Run(int command) {
    if (IsPropertyCommand(command)) return ChangeProperty(command);
    switch (command) {
        case Command::DownloadAttachments: return ToggleAttachments();
        case Command::MarkForDeletion: return ToggleDeletionMark();
        case Command::OpenInfo:
        case Command::OpenReply:
        case Command::OpenRelease:
        case Command::OpenForward:
        case Command::OpenBilling: openSelected_(command); return;
        default: return;
    }
}

// Skips a value the row already has, and reports an error for an id the current login does not
// list. Otherwise it writes the change off the GUI thread and passes the result to updateRow_.
void QuickActions::ChangeProperty(int command) {
    const int selected = list_.SelectedIndex();
    TicketListItemData* row = list_.Row(selected);
    if (!row || writing_) return;
    const std::int32_t ticketid = row->ticketid;
    const bool isStatus = InRange(command, Command::StatusBase);
    const std::int32_t id = command - (isStatus ? Command::StatusBase : Command::PriorityBase);
    if (id == (isStatus ? row->ticketstatusid : row->priorityid)) return;
    const LoginSnapshotPtr login = CurrentLogin();
    const bool known = isStatus ? login->Status(id) != nullptr : login->Priority(id) != nullptr;
    if (!known) {
        dvx::ShowError(host_, u"An internal error has occurred!");
        return;
    }
    tagPROPCHANGE change;
    change.ticketid = ticketid;
    change.data = id;
    change.type = isStatus ? PROPERTY_STATUS : PROPERTY_PRIORITY;
    // Set before the write starts, and cleared first in every completion callback, so no other
    // write or menu begins until this one has finished.
    writing_ = true;
    QueueWrite::Start<WriteOutcome>(
        &list_, host_,
        [change](QueueDatabase& database) {
            return WriteOutcome::Of(database, DorvexMobile::ChangeProperty(database, change));
        },
        [this, change, isStatus](std::optional<WriteOutcome> applied) {
            writing_ = false;
            if (!applied) return;  // the opener has said why
            if (!applied->written) {
                applied->ShowFailure(host_, u"Unable to update database!");
                return;
            }
            // Found again: the list may have been filled anew meanwhile.
            const int index = list_.FindRow(change.ticketid);
            const TicketListItemData* now = list_.Row(index);
            if (!now) return;
            // Built from the row's current ids with only the changed property replaced, so
            // updateRow_ sees department and the other property unchanged.
            TicketRecord changed;
            changed.ticketstatusid = now->ticketstatusid;
            changed.priorityid = now->priorityid;
            changed.departmentid = now->departmentid;
            (isStatus ? changed.ticketstatusid : changed.priorityid) = change.data;
            updateRow_(index, isStatus ? RowProperty::Status : RowProperty::Priority, changed);
        });
}

// The wish is read and flipped inside the write, so the toggle follows the database at that moment
// rather than the menu's check mark.
void QuickActions::ToggleAttachments() {
    const TicketListItemData* row = list_.Row(list_.SelectedIndex());
    if (!row || writing_) return;
    const std::int32_t ticketid = row->ticketid;
    struct Toggled {
        bool written = false;
        bool wanted = false;
    };
    writing_ = true;
    QueueWrite::Start<Toggled>(
        &list_, host_,
        [ticketid](QueueDatabase& database) {
            const bool wanted = !WantsAttachments(database, ticketid);
            return Toggled{ChangeAttachmentWish(database, ticketid, wanted), wanted};
        },
        [this, ticketid](std::optional<Toggled> toggled) {
            writing_ = false;
            if (!toggled) return;
            if (!toggled->written) {
                dvx::ShowError(host_, u"Unable to toggle attachment flag on Ticket!");
                return;
            }
            // Replaces the row's flags as a whole: the wish flag or none.
            ShowFlags(ticketid, toggled->wanted ? std::uint32_t{kRowWantsAttachments} : 0u);
        });
}

void QuickActions::ToggleDeletionMark() {
    const TicketListItemData* row = list_.Row(list_.SelectedIndex());
    if (!row || writing_) return;
    const std::int32_t ticketid = row->ticketid;
    // The mark is read on the GUI thread first, because marking needs a confirmation and unmarking
    // does not.
    bool marked = false;
    {
        QueueDatabase database;
        if (!database.Open(host_)) return;
        marked = MarkedForDeletion(database, ticketid);
    }
    // Only an explicit Yes proceeds; closing the box gives No.
    if (!marked && host_.ShowMessage(u"Alert", u"Are you sure you want to mark this Ticket for deletion?",
                                     dvx::MessageButtons::YesNo,
                                     dvx::MessageIcon::Exclamation) != dvx::MessageAnswer::Yes)
        return;
    struct Marking {
        WriteOutcome outcome;
        std::uint32_t flags = 0;
    };
    writing_ = true;
    QueueWrite::Start<Marking>(
        &list_, host_,
        [ticketid, marked](QueueDatabase& database) {
            // Marking leaves the deletion flag alone on the row, hiding the attachment flag.
            if (!marked)
                return Marking{WriteOutcome::Of(database, MarkForDeletion(database, ticketid)),
                               std::uint32_t{kRowMarkedForDeletion}};
            const WriteOutcome outcome = WriteOutcome::Of(database, UnmarkForDeletion(database, ticketid));
            // Without the mark the row shows the attachment wish again, if there is one.
            return Marking{outcome, WantsAttachments(database, ticketid) ? std::uint32_t{kRowWantsAttachments} : 0u};
        },
        [this, ticketid, marked](std::optional<Marking> marking) {
            writing_ = false;
            if (!marking) return;
            if (!marking->outcome.written) {
                marking->outcome.ShowFailure(host_, marked ? u"Unable to remove deletion flag from Ticket!"
                                                           : u"Unable to mark Ticket for deletion!");
                return;
            }
            ShowFlags(ticketid, marking->flags);
        });
}

// Overwrites every flag bit of the row, then tells the model that row changed so the view redraws
// it.
void QuickActions::ShowFlags(std::int32_t ticketid, std::uint32_t flags) {
    const int index = list_.FindRow(ticketid);
    TicketListItemData* row = list_.Row(index);
    if (!row) return;
    row->flags = flags;
    list_.Model().Changed(index);
}

}  // namespace DorvexMobile
