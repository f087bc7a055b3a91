#pragma once
#include <QTreeWidget>
#include <cstdint>
#include <functional>

#include "core/ChangeRecords.h"
#include "widgets/MsgRoute.h"
#include "workspace/TicketPage.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class BillingEntryDialog;

// "1 hr", "%d hrs" for a non-zero multiple of 60 minutes, else "%d mins".
QString BillingDuration(std::int32_t minutes);

// The Billing page: the ticket's queued billing entries (loaded once, when the page is made),
// with "Add New", edit on a tap or Enter, and a menu to edit or delete. Billing ids are numbered
// per ticket from 1 up.
class BillingPage : public TicketPage {
    Q_OBJECT
public:
    // Runs the entry dialog; the default is its modal loop (tests drive it instead).
    using DialogRunner = std::function<int(BillingEntryDialog&)>;

    BillingPage(dvx::Host& host, QWidget* parent, QWidget* barHost);

    bool HandleCommand(int command) override;
    void AddNew();
    void EditSelected();
    void DeleteSelected();
    // Menu 187 for the list, or null when there is no row or no selection.
    dvx::AutoMenuPtr BuildMenu();

    QTreeWidget* List() const { return list_; }
    std::int32_t HighestBillingId() const { return highest_; }
    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void ShowRow(QTreeWidgetItem* item, const tagBILLABLE& entry);
    QTreeWidgetItem* RowOf(std::int32_t billingid) const;
    std::int32_t CurrentTicketId() const;
    int RunDialog(BillingEntryDialog& dialog);

    dvx::Host& host_;
    QTreeWidget* list_ = nullptr;
    std::int32_t highest_ = 0;
    DialogRunner runDialog_;
};

}  // namespace DorvexMobile
