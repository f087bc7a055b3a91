/*
 * The Forward page edits one queued forward per ticket: the address, the text and the "Quote
 * Replies" check. Each showing reads the queued forward and refills the widgets from it, and edits
 * made outside that fill set the page's modified flag. Save turns the widgets into a tagFORWARD,
 * checks with the row watch that it may replace what is queued, and runs a one-step SavePlan. The
 * success step records the saved row as seen and clears the modified flag. The ticket id is always
 * read under CurrentTicket's lock, in a block of its own.
 */
#include "workspace/ForwardPage.h"

#include <QLabel>

#include "app/QueueDatabase.h"
#include "app/QueueTexts.h"
#include "widgets/TabKeys.h"
#include "widgets/Text.h"
#include "workspace/CurrentTicket.h"
#include "workspace/PageFlags.h"
#include "workspace/SavePlan.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {

using namespace Workspace;

ForwardPage::ForwardPage(dvx::Host& host, QWidget* parent, QWidget* barHost)
    : TicketPage(Resource::ForwardPage, parent), host_(host) {
    SoftKeyBar* bar = MakeBar(Resource::ForwardBar, barHost);
    bar->AddKey(QStringLiteral("Send"), Command::Ok);
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("menu%1").arg(Resource::ForwardMenu));
    quote_ = menu_->addAction(QStringLiteral("Quote Replies"));
    quote_->setData(Command::QuoteReplies);
    quote_->setCheckable(true);
    // Ticking or unticking the menu item counts as an edit, just like typing in either field.
    connect(quote_, &QAction::toggled, this, &ForwardPage::MarkModified);
    bar->AddMenuKey(QStringLiteral("Menu"), menu_.get());

    label_ = new QLabel(QStringLiteral("Forward To:"), this);
    label_->setObjectName(IdName(1060));
    address_ = new QLineEdit(this);
    address_->setObjectName(IdName(1047));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(IdName(1049));
    label_->setBuddy(address_);
    address_->setAccessibleName(QStringLiteral("Forward To"));
    text_->setAccessibleName(QStringLiteral("Forward text"));
    LetTabLeave(text_);
    connect(address_, &QLineEdit::textChanged, this, &ForwardPage::MarkModified);
    connect(text_, &QPlainTextEdit::textChanged, this, &ForwardPage::MarkModified);
    setFocusProxy(address_);
}

void ForwardPage::MarkModified() {
    // Changes made while the loading flag is set are fills from the database, not edits, so they
    // leave the page unmodified.
    if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(this, kModifiedFlag, 1);
}

bool ForwardPage::HandleCommand(int command) {
    if (command != Command::QuoteReplies) return false;
    // toggle() emits toggled, so the menu command also marks the page modified through the
    // connection above.
    quote_->toggle();
    return true;
}

void ForwardPage::OnShown() {
    TicketPage::OnShown();
    std::int32_t ticketid = -1;
    {
        // The inner block releases the lock before the database is opened.
        CurrentTicket current;
        ticketid = current->ticketid;
    }
    QueueDatabase database;
    if (database.Open(host_)) {
        tagFORWARD forward;
        bool found = false;
        // The watch learns about the queued row only when the read succeeded; null tells it there
        // is none. On a failed read found stays false, and the fields keep whatever they held.
        if (ReadQueuedText(database, ticketid, forward, found)) queued_.Seen(found ? &forward : nullptr);
        if (found) {
            FillingFromDatabase filling(this);
            address_->setText(ToQString(forward.fwdto));
            quote_->setChecked(forward.quote);
            text_->setPlainText(ToQString(forward.contents));
        }
    }
    address_->setFocus();
    // Puts the cursor after the last character of the address without selecting anything.
    address_->end(false);
}

void ForwardPage::Save(std::function<void(bool mayClose)> finished) {
    // Nothing changed: finished(false) keeps the window open and queues nothing.
    if (PageFlag(this, kModifiedFlag) == 0) return finished(false);
    QueueDatabase database;
    if (!database.Open(host_)) return finished(false);
    tagFORWARD forward;
    {
        CurrentTicket current;
        forward.ticketid = current->ticketid;
    }
    forward.fwdto = ToString(address_->text());
    forward.contents = ToString(text_->toPlainText());
    forward.quote = quote_->isChecked();
    // When the watch does not allow replacing the queued forward, nothing is queued and the window
    // stays open.
    if (!queued_.MayReplace(database, forward.ticketid, host_, u"forward")) return finished(false);
    SavePlan plan;
    // The lambdas capture the forward by value, so the step holds its own copy of the row. On
    // success the row is recorded as seen and the modified flag is cleared, so a second Send with
    // no new edits queues nothing.
    plan.Add({[forward](QueueDatabase& queue) { return QueueForward(queue, forward); }, u"Failed to update the database!",
              [this, forward] {
                  queued_.Seen(&forward);
                  SetPageFlag(this, kModifiedFlag, 0);
              }});
    plan.Run(this, host_, std::move(finished));
}

void ForwardPage::resizeEvent(QResizeEvent* event) {
    TicketPage::resizeEvent(event);
    const int w = width();
    label_->move(5, 5);
    label_->resize(label_->sizeHint());
    // The label is at (5, 5), the address starts 2 px under it, and the text starts 5 px under the
    // address. For example, a label 20 high puts the address at y 27. An address 24 high has
    // bottom() 50, because bottom() is top + height - 1, so the text starts at 56. On a page 300
    // high the text is 300 - 10 - 56 = 234 high. std::max keeps every size at least 1 on a very
    // small page.
    const int editTop = label_->y() + label_->height() + 2;
    address_->setGeometry(5, editTop, std::max(1, w - 10), address_->sizeHint().height());
    const int textTop = address_->geometry().bottom() + 1 + 5;
    text_->setGeometry(5, textTop, std::max(1, w - 10), std::max(1, height() - 10 - textTop));
}

}  // namespace DorvexMobile
