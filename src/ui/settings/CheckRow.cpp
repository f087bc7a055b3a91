/*
 * Puts the box and its wrapping label side by side. A left click on the label acts like a click on
 * the box, toggling it and emitting its signals.
 */
#include "settings/CheckRow.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "widgets/SoftKeyBar.h"

namespace DorvexMobile {

CheckRow::CheckRow(const QString& text, int id, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new QCheckBox(this);
    box_->setObjectName(IdName(id));
    box_->setAccessibleName(text);
    text_ = new QLabel(text, this);
    text_->setWordWrap(true);
    // The label's mnemonic focuses the box.
    text_->setBuddy(box_);
    text_->installEventFilter(this);
    layout->addWidget(box_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
}

bool CheckRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && box_->isEnabled()) {
        box_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace DorvexMobile
