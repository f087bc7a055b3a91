#include "workspace/TicketPage.h"

#include <QMenu>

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

ForwardPage::ForwardPage(QWidget* parent, QWidget* barHost) : TicketPage(Resource::ForwardPage, parent) {
    SoftKeyBar* bar = MakeBar(Resource::ForwardBar, barHost);
    bar->AddKey(QStringLiteral("Send"), Command::Ok);
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("menu%1").arg(Resource::ForwardMenu));
    QAction* quote = menu_->addAction(QStringLiteral("Quote Replies"));
    quote->setData(Command::QuoteReplies);
    connect(quote, &QAction::triggered, this, [this] { emit Command(Command::QuoteReplies); });
    bar->AddMenuKey(QStringLiteral("Menu"), menu_.get());
}

BillingPage::BillingPage(QWidget* parent, QWidget* barHost) : TicketPage(Resource::BillingPage, parent) {
    SoftKeyBar* bar = MakeBar(Resource::BillingBar, barHost);
    bar->AddKey(QStringLiteral("Add New"), Command::AddBilling);
    bar->AddKey(QStringLiteral("Cancel"), Command::Cancel);
}

}  // namespace DorvexMobile
