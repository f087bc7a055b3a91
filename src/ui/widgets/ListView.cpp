/*
 * A single-column list. ListModel keeps ListItem values in a vector and reports changes through
 * Qt's model signals. ListItemDelegate paints each row from its item and the view's parameters.
 * ListView owns both and derives its font, row height and background gradient from the parameters
 * given to Create.
 */
#include "widgets/ListView.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "core/FitText.h"
#include "widgets/Icons.h"

namespace dvx {

// ---- ListModel ----

int ListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    const ListItem* item = At(index.row());
    if (!item || !index.isValid()) return {};
    // A reader's text comes from the callback when one is set, else from the display text; a
    // tooltip is given only for non-empty text.
    if (role == Qt::AccessibleTextRole && accessibleText_) return accessibleText_(*item);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return item->text;
    if (role == Qt::ToolTipRole && !item->text.isEmpty()) return item->text;
    return {};
}

bool ListModel::Remove(int index) {
    if (!At(index)) return false;
    // The removal is announced around the erase so that views and the selection shift their rows.
    beginRemoveRows(QModelIndex(), index, index);
    items_.erase(items_.begin() + index);
    endRemoveRows();
    return true;
}

void ListModel::Reset(std::vector<ListItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

ListItem* ListModel::At(int index) {
    return index >= 0 && index < static_cast<int>(items_.size()) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

const ListItem* ListModel::At(int index) const { return const_cast<ListModel*>(this)->At(index); }

void ListModel::Changed(int index) {
    const QModelIndex i = this->index(index);
    emit dataChanged(i, i);
}

void ListModel::Sort(const std::function<bool(const ListItem&, const ListItem&)>& less) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Keep persistent indexes (the selection) on their rows.
    const QModelIndexList before = persistentIndexList();
    // Sorts a permutation of row numbers rather than the items, so old and new rows can be paired;
    // stable_sort keeps equal items in their current order.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(items_[a], items_[b]); });
    std::vector<ListItem> sorted;
    sorted.reserve(items_.size());
    std::vector<int> newRow(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // newRow maps an old row to its new one. Sorting C, A, B by name gives order 1, 2, 0, so
        // newRow is 2, 0, 1, and a selection on row 0 (C) moves to row 2.
        newRow[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(items_[order[i]]));
    }
    items_ = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after.push_back(i.isValid() && i.row() < static_cast<int>(newRow.size()) ? index(newRow[static_cast<std::size_t>(i.row())]) : i);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- ListItemDelegate ----

ListItemDelegate::ListItemDelegate(ListView& view) : view_(view) {}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every row is the viewport's width and the view's single row height, as uniform item sizes
    // expect.
    return QSize(view_.viewport()->width(), view_.RowHeight());
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ListItem* item = view_.Model().At(index.row());
    if (!item) return;
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // Background order: the selection colour, then the item's own colour, then the one-row
    // gradient tiled over the row.
    if (selected) painter->fillRect(row, view_.SelectionColour());
    else if (item->useBackground) painter->fillRect(row, item->background);
    else painter->drawTiledPixmap(row, view_.Gradient());
    DrawItem(*painter, row, selected, *item);
    painter->setPen(view_.Params().separatorColour);
    // The separator is drawn on the row's last pixel line, inside the row rectangle.
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}

void ListItemDelegate::DrawItem(QPainter& painter, const QRect& row, bool selected, const ListItem& item) const {
    const ListViewParams& p = view_.Params();
    const int iconSize = view_.IconSize();
    if (item.icon >= 0) {
        const QPixmap icon = IconPixmap(item.icon, iconSize);
        painter.drawPixmap(p.iconLeftMargin, row.top() + (row.height() - iconSize) / 2, icon);
    }
    if (item.text.isEmpty()) return;
    painter.setFont(view_.ListFont());
    // Text colour order: the selected text colour, then the item's colour, then the list's.
    painter.setPen(selected ? view_.SelectedTextColour() : item.useTextColour ? item.textColour : p.textColour);
    QRect text = row;
    // Text starts past the margin, the icon width and the gap even when the item has no icon, so
    // all texts line up.
    text.setLeft(row.left() + p.iconLeftMargin + p.iconTextGap + iconSize);
    text.setTop(row.top() + p.topPadding);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, item.text);
}

// ---- ListView ----

ListView::ListView(QWidget* parent) : QListView(parent) {
    setModel(&model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);  // only the visible rows are measured and painted
    setLayoutMode(QListView::SinglePass);
    setFrameShape(QFrame::NoFrame);
    SetDelegate(std::make_unique<ListItemDelegate>(*this));
}

ListView::~ListView() {
    // Detaches the delegate before delegate_ frees it, so the view holds no pointer to a destroyed
    // delegate.
    setItemDelegate(nullptr);
}

bool ListView::Create(const ListViewParams& params) {
    params_ = params;
    font_ = QFont(params.faceName);
    font_.setPointSize(params.pointSize > 0 ? params.pointSize : QGuiApplication::font().pointSize());
    font_.setWeight(params.bold ? QFont::Bold : QFont::Normal);
    font_.setItalic(params.italic);
    if (params.automaticRowHeight) {
        const QFontMetrics metrics(font_);
        // Two text lines plus the gap and paddings. With a line height of 15, a gap of 1 and
        // paddings of 2 each, a row is 2 + 30 + 1 + 2 = 35 pixels.
        params_.rowHeight = params.bottomPadding + 2 * metrics.height() + params.lineGap + params.topPadding;
    }
    if (params_.controlId >= 0) setObjectName(QStringLiteral("id%1").arg(params_.controlId));
    // The gradient is one row high, so it is rebuilt for the new height, and the layout is redone
    // so that rows take that height.
    RebuildGradient(viewport()->width());
    doItemsLayout();
    return true;
}

void ListView::SetDelegate(std::unique_ptr<ListItemDelegate> delegate) {
    // The view switches to the new delegate before the move frees the old one.
    setItemDelegate(delegate.get());
    delegate_ = std::move(delegate);
}

bool ListView::DeleteItem(int index) { return model_.Remove(index); }

int ListView::SelectedIndex() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // Under single selection the first selected row is the only one; -1 when none is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

ListItemData* ListView::ItemData(int index) const {
    const ListItem* item = model_.At(index);
    return item ? item->ownedData.get() : nullptr;
}

int ListView::IconSize() const { return IsHighResolutionScreen() ? 32 : 16; }

QColor ListView::SelectionColour() const {
    // An invalid colour in the parameters means the palette's colour.
    return params_.selectionColour.isValid() ? params_.selectionColour : palette().color(QPalette::Highlight);
}

QColor ListView::SelectedTextColour() const {
    return params_.selectedTextColour.isValid() ? params_.selectedTextColour
                                                : palette().color(QPalette::HighlightedText);
}

void ListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Only a width change needs a new gradient; its height follows the row height.
    if (viewport()->width() != gradient_.width()) RebuildGradient(viewport()->width());
}

void ListView::RebuildGradient(int width) {
    const int height = std::max(1, params_.rowHeight);
    // Both sides are kept at least 1 so the pixmap is never null before a width or a row height is
    // known.
    QPixmap pixmap(std::max(1, width), height);
    QPainter painter(&pixmap);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, params_.gradientTop);
    g.setColorAt(1, params_.gradientBottom);
    painter.fillRect(pixmap.rect(), g);
    painter.end();
    gradient_ = pixmap;
}

// ---- helpers ----

bool IsHighResolution(QSize screen) {
    // Either orientation counts: 480 by 640 and 640 by 480 qualify, but a screen 480 wide and 600
    // high does not.
    return (screen.height() >= 640 && screen.width() >= 480) || (screen.height() >= 480 && screen.width() >= 640);
}

bool IsHighResolutionScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && IsHighResolution(screen->size());
}

QString FitText(const QFontMetrics& metrics, const QString& text, int width) {
    // Text that fits comes back as it is. Otherwise it is converted to a dvx::String and shortened
    // by the core FitText, which measures each part it tries with these metrics.
    if (metrics.horizontalAdvance(text) <= width) return text;
    String fitted(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    FitText(fitted, width, [&metrics](std::u16string_view part) {
        return metrics.horizontalAdvance(QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size())));
    });
    return QString::fromUtf16(fitted.c_str(), static_cast<qsizetype>(fitted.Length()));
}

}  // namespace dvx
