#include "workspace/TicketWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabBar>

#include "core/AutoWaitCursor.h"
#include "widgets/DialogPlace.h"
#include "widgets/TabKeys.h"
#include "workspace/BillingPage.h"
#include "workspace/ForwardPage.h"
#include "workspace/InfoPage.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketPage.h"

namespace DorvexMobile {

using namespace Workspace;

const dvx::MsgRoute<TicketWindow> TicketWindow::kCommandRoutes[] = {
    {Command::Ok, &TicketWindow::OnUpdate},
    {Command::Cancel, &TicketWindow::OnCancel},
    {Command::ReplyKey, &TicketWindow::OnReplyKey},
};

TicketWindow::TicketWindow(dvx::Host& host, int command, QWidget* parent, int largeScreen)
    : QDialog(parent), host_(host) {
    dvx::AutoWaitCursor wait(host_);
    setObjectName(QStringLiteral("TicketWindow"));
    setModal(true);

    bar_ = new SoftKeyBar(Resource::WindowBar, this);
    bar_->AddKey(QStringLiteral("Reply"), Command::ReplyKey);
    connect(bar_, &SoftKeyBar::Command, this, [this](int c) { Dispatch(c); });

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(IdName(Control::TabStrip));
    tabs_->setFocusPolicy(Qt::StrongFocus);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    for (const char* label : {"Info", "Reply", "Release", "Forward", "Billing"}) tabs_->addTab(QString::fromLatin1(label));
    tabs_->installEventFilter(this);

    pages_[InfoTab] = new InfoPage(host_, this, largeScreen);
    pages_[ReplyTab] = new SectionPage(SectionPage::Reply, host_, this, this, largeScreen);
    pages_[ReleaseTab] = new SectionPage(SectionPage::Release, host_, this, this, largeScreen);
    pages_[ForwardTab] = new ForwardPage(host_, this, this);
    pages_[BillingTab] = new BillingPage(host_, this, this);
    for (TicketPage* page : pages_) {
        page->hide();
        connect(page, &TicketPage::Command, this, [this](int c) { Dispatch(c); });
    }

    // Tab reads the page before its soft keys; F1 and F2 press the keys of the bar in view.
    bar_->FollowInTabOrder(pages_[InfoTab]);
    for (TicketPage* page : pages_)
        if (page->Bar()) page->Bar()->FollowInTabOrder(page);
    // Escape closes like OK.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { done(0); });
    AddTabSwitchKeys(this, [this](int step) { StepTab(step); });

    PlaceOverOwner(*this, parent);
    const Workspace::Page first = FirstPageFor(command);
    ShowPage(first);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index != shown_) ShowPage(index);
    });
    if (first == InfoTab) tabs_->setFocus();
}

TicketWindow::~TicketWindow() = default;

InfoPage* TicketWindow::Info() const { return static_cast<InfoPage*>(pages_[InfoTab]); }
SectionPage* TicketWindow::ReplyPage() const { return static_cast<SectionPage*>(pages_[ReplyTab]); }
SectionPage* TicketWindow::ReleasePage() const { return static_cast<SectionPage*>(pages_[ReleaseTab]); }
ForwardPage* TicketWindow::Forward() const { return static_cast<ForwardPage*>(pages_[ForwardTab]); }
BillingPage* TicketWindow::Billing() const { return static_cast<BillingPage*>(pages_[BillingTab]); }

void TicketWindow::SetListFollower(const ListFollower& follower) {
    ReplyPage()->SetListFollower(follower);
    ReleasePage()->SetListFollower(follower);
}

SoftKeyBar* TicketWindow::ShownBar() const {
    const TicketPage* page = shown_ >= 0 ? pages_[static_cast<std::size_t>(shown_)] : nullptr;
    return page && page->Bar() ? page->Bar() : bar_;
}

bool TicketWindow::Dispatch(int command) {
    if (shown_ >= 0 && pages_[static_cast<std::size_t>(shown_)]->HandleCommand(command)) return true;
    return dvx::Route(*this, kCommandRoutes, command);
}

void TicketWindow::ShowPage(int index) {
    if (index < 0 || index >= kPageCount) return;
    shown_ = index;
    if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
    // The window's own bar serves the Info page, which has none.
    bar_->setVisible(index == InfoTab);
    for (int i = 0; i < kPageCount; ++i) {
        TicketPage* page = pages_[static_cast<std::size_t>(i)];
        if (i == index) {
            page->raise();
            page->show();
            page->OnShown();
        } else {
            page->hide();
            page->OnHidden();
        }
    }
    Relayout();
}

bool TicketWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabs_ && event->type() == QEvent::KeyPress) return OnTabKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TicketWindow::OnTabKey(QKeyEvent* key) {
    // Tab moves on to the page, and keys with Ctrl or Alt are the window's.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    QWidget* target = pages_[static_cast<std::size_t>(shown_)]->KeyTarget();
    switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_F1:
        case Qt::Key_F2: return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A page that takes no keys from the strip (Forward, Billing) is entered instead: its
            // fields would be lost to a keyboard user otherwise.
            if (!target) {
                focusNextPrevChild(true);
                return true;
            }
            // Closes even when pages hold unsaved edits.
            done(0);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (!(shown_ == InfoTab && Info()->SelectorVisible())) {
                const int step = key->key() == Qt::Key_Left ? -1 : 1;
                const int next = shown_ + step;
                if (next >= 0 && next < kPageCount) ShowPage(next);
                return true;
            }
            break;
        default: break;
    }
    if (target) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
        QApplication::sendEvent(target, &copy);
    }
    return true;
}

void TicketWindow::StepTab(int step) {
    // The strip has the focus unless the page puts it somewhere on showing (Reply, Forward).
    tabs_->setFocus(Qt::TabFocusReason);
    ShowPage((shown_ + step + kPageCount) % kPageCount);
}

void TicketWindow::OnUpdate(int) {
    if (saving_) return;
    saving_ = true;
    pages_[static_cast<std::size_t>(shown_)]->Save([this](bool mayClose) {
        saving_ = false;
        // A failed save has said why; the page keeps its edits for another try.
        if (mayClose) done(0);
    });
}

void TicketWindow::done(int result) {
    if (!saving_) QDialog::done(result);
}

void TicketWindow::OnCancel(int) { ShowPage(InfoTab); }

void TicketWindow::OnReplyKey(int) { ShowPage(ReplyTab); }

void TicketWindow::keyPressEvent(QKeyEvent* event) {
    // Return that a field leaves alone does nothing here: the window has no default button, and
    // a dialog would press whichever button it guessed (a section's "Browse..." or "Clear").
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
    QDialog::keyPressEvent(event);
}

void TicketWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Relayout();
}

void TicketWindow::Relayout() {
    const int W = width();
    const int T = tabs_->sizeHint().height();
    SoftKeyBar* bar = ShownBar();
    const int B = bar ? bar->sizeHint().height() : 0;
    tabs_->setGeometry(0, 0, W, T);
    for (TicketPage* page : pages_) page->setGeometry(0, T, W, height() - T - B);
    for (SoftKeyBar* b : findChildren<SoftKeyBar*>(QString(), Qt::FindDirectChildrenOnly))
        b->setGeometry(0, height() - B, W, B);
}

}  // namespace DorvexMobile
