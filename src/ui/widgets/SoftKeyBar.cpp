#include "widgets/SoftKeyBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <utility>

#include "widgets/TabKeys.h"

namespace DorvexMobile {

SoftKeyBar::SoftKeyBar(int resource, QWidget* parent) : QWidget(parent) {
    setObjectName(IdName(resource));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addStretch(1);
    // Held by the bar, they act only while it is in view: of a window's several bars, the shown one.
    for (const auto& [key, left] : {std::pair{Qt::Key_F1, true}, std::pair{Qt::Key_F2, false}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, left = left] { PressEnd(left); });
    }
}

void SoftKeyBar::PressEnd(bool left) {
    QPushButton* key = left ? LeftKey() : RightKey();
    if (key && key->isEnabled()) key->click();
}

void SoftKeyBar::Place(QPushButton* key) {
    // Tab reaches a key; a tap does not take the focus from the field being edited.
    key->setFocusPolicy(Qt::TabFocus);
    // Only the key named with SetDefaultKey answers Return in the dialog.
    key->setAutoDefault(false);
    key->installEventFilter(this);
    key->setMinimumHeight(30);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The first key goes before the stretch, the others after it.
    if (order_.empty())
        row->insertWidget(0, key);
    else
        row->addWidget(key);
    order_.push_back(key);
}

QPushButton* SoftKeyBar::AddMenuKey(const QString& text, QMenu* menu) {
    auto* key = new QPushButton(text, this);
    key->setObjectName(QStringLiteral("softkeyMenu"));
    key->setMenu(menu);
    Place(key);
    return key;
}

QPushButton* SoftKeyBar::AddKey(const QString& text, int command) {
    auto* key = new QPushButton(text, this);
    key->setObjectName(QStringLiteral("softkey%1").arg(command));
    Place(key);
    keys_[command] = key;
    connect(key, &QPushButton::clicked, this, [this, command] { emit Command(command); });
    return key;
}

QPushButton* SoftKeyBar::Key(int command) const {
    const auto found = keys_.find(command);
    return found == keys_.end() ? nullptr : found->second;
}

void SoftKeyBar::SetDefaultKey(int command) {
    if (QPushButton* key = Key(command)) key->setDefault(true);
}

void SoftKeyBar::FollowInTabOrder(QWidget* content) {
    DorvexMobile::FollowInTabOrder(content, std::vector<QWidget*>(order_.begin(), order_.end()));
}

bool SoftKeyBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace DorvexMobile
