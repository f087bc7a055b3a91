#include "settings/SettingsSheet.h"

#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/DatabasePage.h"
#include "settings/DisplayPage.h"
#include "settings/GeneralPage.h"
#include "settings/MiscPage.h"
#include "settings/SettingsIds.h"
#include "widgets/DialogPlace.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/TabKeys.h"
#include "settings/TicketsPage.h"

namespace DorvexMobile {

using namespace SettingsIds;

const dvx::MsgRoute<SettingsSheet> SettingsSheet::kCommandRoutes[] = {
    {Command::Ok, &SettingsSheet::OnDone},
};

SettingsSheet::SettingsSheet(QWidget* owner, dvx::Host& host, DatabaseResetListener* listener) : QDialog(owner) {
    setObjectName(QStringLiteral("settingsSheet"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    stack_ = new QStackedWidget(this);
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(true);
    pages_ = {new GeneralPage(host, this), new DisplayPage(host, this), new DatabasePage(host, listener, this),
              new TicketsPage(host, this), new MiscPage(host, this)};
    for (SettingsPage* page : pages_) {
        // A small screen scrolls a page rather than squeezing its fields.
        auto* scroll = new QScrollArea(stack_);
        // Tab goes through the fields; the area itself needs no stop of its own.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(page);
        stack_->addWidget(scroll);
        tabs_->addTab(page->Title());
    }
    layout->addWidget(stack_, 1);
    layout->addWidget(tabs_);
    keys_ = new SoftKeyBar(Resource::SheetMenuBar, this);
    keys_->AddKey(QStringLiteral("Done"), Command::Ok);
    layout->addWidget(keys_);

    // Tab reads the page, then the tabs below it, then Done; Return is Done, as is Escape.
    FollowInTabOrder(stack_, {tabs_});
    keys_->FollowInTabOrder(tabs_);
    keys_->SetDefaultKey(Command::Ok);
    AddTabSwitchKeys(this, [this](int step) {
        const int from = CurrentPage();
        // Off the page first: a field Qt moved the focus to as the page went would not be entered anew.
        tabs_->setFocus(Qt::TabFocusReason);
        tabs_->setCurrentIndex((from + step + kPageCount) % kPageCount);
        // Refused, the page has put the focus on the faulty field; otherwise the user reads it from the top.
        if (CurrentPage() != from) FocusFirstField();
    });
    FocusFirstField();

    connect(tabs_, &QTabBar::currentChanged, this, &SettingsSheet::OnTabChanged);
    connect(keys_, &SoftKeyBar::Command, this, [this](int command) { Dispatch(command); });
    PlaceOverOwner(*this, owner);
}

bool SettingsSheet::Dispatch(int command) { return dvx::Route(*this, kCommandRoutes, command); }

void SettingsSheet::OnTabChanged(int index) {
    const int from = stack_->currentIndex();
    if (index == from) return;
    if (!Page(from)->ValidateAndSave()) {
        // The tab does not change: the user stays on the page to mend it.
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(from);
        if (QWidget* field = Page(from)->FaultyField()) field->setFocus(Qt::OtherFocusReason);
        return;
    }
    stack_->setCurrentIndex(index);
}

void SettingsSheet::FocusFirstField() {
    if (QWidget* first = FirstTabStop(Page(CurrentPage()))) first->setFocus(Qt::TabFocusReason);
}

void SettingsSheet::ShowPage(int index) {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(index);
    stack_->setCurrentIndex(index);
}

void SettingsSheet::OnDone(int) {
    // The page on show first, then the others in order.
    std::vector<int> order{CurrentPage()};
    for (int i = 0; i < kPageCount; ++i)
        if (i != CurrentPage()) order.push_back(i);
    for (int index : order) {
        if (!Page(index)->ValidateAndSave()) {
            ShowPage(index);
            if (QWidget* field = Page(index)->FaultyField()) field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    accept();
}

void SettingsSheet::reject() { Dispatch(Command::Ok); }

void SettingsSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitTabs();
}

void SettingsSheet::FitTabs() {
    // A narrow screen gets tighter tabs and smaller tab texts before it gets scroll arrows: all
    // five tabs in sight.
    constexpr qreal kSmallestPoints = 6.5;
    QFont font = this->font();
    tabs_->setFont(font);
    tabs_->setStyleSheet(QString());
    if (tabs_->sizeHint().width() <= width()) return;
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    while (tabs_->sizeHint().width() > width() && font.pointSizeF() > kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        tabs_->setFont(font);
    }
}

bool OpenSettingsSheet(QWidget* owner, dvx::Host& host, DatabaseResetListener* listener) {
    SettingsSheet sheet(owner, host, listener);
    sheet.exec();
    return true;
}

}  // namespace DorvexMobile
