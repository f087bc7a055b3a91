/*
 * Base page of the ticket window. It names itself by its resource id, and a bar made by MakeBar
 * stays hidden except while the page is shown. The bar's commands are emitted again as the page's
 * Command signal.
 */
#include "workspace/TicketPage.h"

#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {

using namespace Workspace;

TicketPage::TicketPage(int resource, QWidget* parent) : QWidget(parent), resource_(resource) {
    setObjectName(IdName(resource));
    setAutoFillBackground(true);
}

SoftKeyBar* TicketPage::MakeBar(int resource, QWidget* barHost) {
    bar_ = new SoftKeyBar(resource, barHost);
    bar_->hide();
    connect(bar_, &SoftKeyBar::Command, this, &TicketPage::Command);
    return bar_;
}

void TicketPage::OnShown() {
    if (bar_) {
        bar_->raise();
        bar_->show();
    }
}

void TicketPage::OnHidden() {
    if (bar_) bar_->hide();
}

}  // namespace DorvexMobile
