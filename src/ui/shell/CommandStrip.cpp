/*
 * Places three tool buttons by hand: the tree button on the left, the sort button flush right and
 * a disabled spacer filling the gap. Each caption is stored apart from its button and shown
 * through AsCaption with a drop mark, elided when the button would pass half the strip. Clicking
 * the tree or sort button emits Command with that button's command id. Caption setters and resizes
 * lay the strip out again.
 */
#include "shell/CommandStrip.h"

#include <QFontMetrics>
#include <algorithm>

#include "shell/Ids.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {
const QString kDropMark = QStringLiteral(" \u25BE");
}

CommandStrip::CommandStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("id%1").arg(Control::CommandStrip));
    setAutoFillBackground(true);
    tree_ = MakeButton(Control::ViewAllButton, QStringLiteral("View All"));
    spacer_ = MakeButton(Control::Spacer, QString());
    sort_ = MakeButton(Control::SortButton, QStringLiteral("Sort"));
    // The spacer is only a filler: disabled, not checkable and connected to nothing.
    spacer_->setEnabled(false);
    spacer_->setCheckable(false);
    treeCaption_ = QStringLiteral("View All");
    sortCaption_ = QStringLiteral("Sort");
    connect(tree_, &QToolButton::clicked, this, [this] { emit Command(Command::ViewAllButton); });
    connect(sort_, &QToolButton::clicked, this, [this] { emit Command(Command::SortButton); });
    // The width may still be its initial value here; resizeEvent lays the strip out again at the
    // real size.
    Relayout(width());
}

QToolButton* CommandStrip::MakeButton(int id, const QString& text) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The two drop-down buttons are reached with Tab; Space opens them.
    button->setFocusPolicy(id == Control::Spacer ? Qt::NoFocus : Qt::TabFocus);
    return button;
}

// The 2 extra pixels are the 1-pixel rows above and below the buttons, matching y = 1 and height -
// 2 in Relayout.
QSize CommandStrip::sizeHint() const { return QSize(240, tree_->sizeHint().height() + 2); }

void CommandStrip::SetTreeCaption(const QString& caption) {
    treeCaption_ = caption;
    tree_->setToolTip(caption);
    Relayout(width());
}

void CommandStrip::SetSortCaption(const QString& caption) {
    sortCaption_ = caption;
    sort_->setToolTip(caption);
    Relayout(width());
}

void CommandStrip::Relayout(int width) {
    const int half = width / 2;
    const int height = sizeHint().height();
    auto place = [&](QToolButton* button, const QString& caption) {
        button->setText(AsCaption(caption) + kDropMark);
        const int wanted = button->sizeHint().width();
        if (wanted > half) {
            // Cut to half the strip, keeping the drop-down mark in view.
            const QFontMetrics metrics(button->font());
            // The room is half the strip minus the part of the button that is not the caption
            // (padding and drop mark). For example, half 120, wanted 150 and caption 110 give 80
            // pixels for the elided caption.
            const int room = half - (wanted - metrics.horizontalAdvance(caption));
            button->setText(AsCaption(metrics.elidedText(caption, Qt::ElideRight, std::max(0, room))) + kDropMark);
        }
        // The width handed back is the wanted width capped at half the strip, and never less than
        // 1.
        return std::max(1, std::min(wanted, half));
    };
    const int treeWidth = place(tree_, treeCaption_);
    const int sortWidth = place(sort_, sortCaption_);
    // For example, width 240 with tree 80 and sort 60 gives the spacer 99 pixels, and the sort
    // button starts at 180.
    const int spacerWidth = std::max(1, width - treeWidth - sortWidth - 1);
    tree_->setGeometry(0, 1, treeWidth, height - 2);
    spacer_->setGeometry(treeWidth, 1, spacerWidth, height - 2);
    sort_->setGeometry(width - sortWidth, 1, sortWidth, height - 2);
}

}  // namespace DorvexMobile
