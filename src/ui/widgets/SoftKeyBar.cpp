#include "widgets/SoftKeyBar.h"

#include <QHBoxLayout>

namespace DorvexMobile {

SoftKeyBar::SoftKeyBar(int resource, QWidget* parent) : QWidget(parent) {
    setObjectName(IdName(resource));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addStretch(1);
}

void SoftKeyBar::Place(QPushButton* key) {
    key->setFocusPolicy(Qt::NoFocus);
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

}  // namespace DorvexMobile
