/*
 * Lays out and draws a strip of numbered page boxes, and turns taps and keys into page selections.
 * SetPageCount builds one entry per page. SetPageCount, SelectPage and resizes all run Relayout,
 * which picks a layout mode and gives each page in view a rectangle, leaving the others empty.
 * Painting, Boxes, Tap and the screen-reader announcement all read those rectangles, so Relayout
 * has to run before them after any change. A selection made by a tap or a key emits Notify; the
 * owner can also select a page without notifying.
 */
#include "widgets/PageSelector.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "widgets/DrawnItemsAccessible.h"

namespace DorvexMobile {

PageSelector::PageSelector(PageSelectorStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
    // An invalid background colour falls back to the palette's base colour, so paintEvent always
    // has something to fill with.
    if (!style_.background.isValid()) style_.background = palette().color(QPalette::Base);
    setObjectName(QStringLiteral("PageSelector"));
    // paintEvent fills the whole rectangle first, so Qt can skip erasing the widget behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Pages"));
}

// Two pixels of space above and two below the text line, to match the box top of 2 and box height
// of height() - 4 in Relayout.
int PageSelector::StripHeight() const { return fontMetrics().lineSpacing() + 4; }

QSize PageSelector::sizeHint() const { return QSize(240, StripHeight()); }

int PageSelector::MinimumBoxWidth() const {
    // A style value of 0 or less means the font decides: twice the average character width.
    return style_.minimumBoxWidth > 0 ? style_.minimumBoxWidth : 2 * fontMetrics().averageCharWidth();
}

int PageSelector::BoxWidth(int page) const {
    // The number's width plus 4 pixels of padding, but never narrower than the minimum. For
    // example, "100" at 21 pixels gives 25 when the minimum is 14.
    return std::max(MinimumBoxWidth(), fontMetrics().horizontalAdvance(QString::number(page)) + 4);
}

void PageSelector::SetPageCount(int count) {
    // Starts again from nothing. A count of 0 or less leaves no entries, and CurrentPage is then
    // -1.
    entries_.clear();
    for (int page = 1; page <= count; ++page) {
        Entry entry;
        entry.page = page;
        // The first test wins, so with a count of 1 the only page is marked first, not last.
        entry.position = page == 1 ? 0 : page == count ? 2 : 1;
        entry.selected = page == 1;
        entries_.push_back(entry);
    }
    Relayout();
}

int PageSelector::CurrentPage() const {
    for (const Entry& entry : entries_)
        if (entry.selected) return entry.page;
    return -1;
}

void PageSelector::SelectPage(int page, bool notify) {
    // Out-of-range pages are ignored. This is what stops Left on page 1, or Right on the last
    // page, from doing anything.
    if (page < 1 || page > PageCount()) return;
    for (Entry& entry : entries_) entry.selected = entry.page == page;
    // The layout has to come before the announcement, because AnnounceSelection finds the selected
    // page among the boxes now in view.
    Relayout();
    AnnounceSelection();
    if (notify) emit Notify(kPageSelected, page);
}

void PageSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void PageSelector::Relayout() {
    // Every rectangle is cleared first. Pages the layout does not place stay empty, and paint,
    // Boxes and Tap all skip empty rectangles.
    for (Entry& entry : entries_) entry.box = QRect();
    back_ = forward_ = QRect();
    const int n = PageCount();
    const int s = CurrentPage();
    if (n == 0 || s < 1) return update();
    const int W = width();
    const int gap = style_.gap;
    const int minimum = MinimumBoxWidth();
    const int top = 2;
    const int boxHeight = std::max(1, height() - 4);

    // This is the width of every page at its own size, with a gap before each box and after the
    // last one.
    int allWidth = gap;
    for (int page = 1; page <= n; ++page) allWidth += BoxWidth(page) + gap;
    if (s == 1 && allWidth <= W) {
        mode_ = AllPages;
    } else if (s == 1) {
        mode_ = WithLast;
    } else if (s == n) {
        mode_ = WithFirst;
    } else {
        // c counts the pages from the selected one to the last. If they fit at minimum width after
        // room for page 1 and "<", no ">" is needed. For example, W=200, minimum=14, gap=4, n=10,
        // s=7 gives c=4: 76 <= 160, so the mode is WithFirst.
        const int c = n - s + 1;
        mode_ = c * minimum + (c + 1) * gap <= W - 2 * minimum - 3 * gap ? WithFirst : WithBoth;
    }

    int x = gap;
    if (mode_ == WithFirst || mode_ == WithBoth) {
        entries_.front().box = QRect(x, top, BoxWidth(1), boxHeight);
        x += BoxWidth(1) + gap;
        back_ = QRect(x, top, minimum, boxHeight);
        x += minimum + gap;
    }
    int limit = W;
    int lastRun = n;
    if (mode_ == WithLast || mode_ == WithBoth) {
        const int lastWidth = BoxWidth(n);
        // The last page is pinned to the right edge, with ">" just to its left. The run then stops
        // before ">", and the last page is left out of the run so it is not placed twice.
        entries_.back().box = QRect(W - gap - lastWidth, top, lastWidth, boxHeight);
        forward_ = QRect(entries_.back().box.left() - gap - minimum, top, minimum, boxHeight);
        limit = forward_.left() - gap;
        lastRun = n - 1;
    }
    for (int page = s; page <= lastRun; ++page) {
        const int w = BoxWidth(page);
        // The run stops at the first page that would cross the limit. Later pages keep empty
        // rectangles.
        if (x + w > limit) break;
        entries_[static_cast<std::size_t>(page - 1)].box = QRect(x, top, w, boxHeight);
        x += w + gap;
    }
    update();
}

QRect PageSelector::BoxOf(int page) const {
    return page >= 1 && page <= PageCount() ? entries_[static_cast<std::size_t>(page - 1)].box : QRect();
}

QString PageSelector::Box::Text() const {
    // The negative sentinels kBack and kForward cannot clash with page numbers, which start at 1.
    return page == kBack ? QStringLiteral("<") : page == kForward ? QStringLiteral(">") : QString::number(page);
}

std::vector<PageSelector::Box> PageSelector::Boxes() const {
    std::vector<Box> boxes;
    for (const Entry& entry : entries_)
        if (!entry.box.isEmpty()) boxes.push_back({entry.box, entry.page});
    if (!back_.isEmpty()) boxes.push_back({back_, kBack});
    if (!forward_.isEmpty()) boxes.push_back({forward_, kForward});
    // Entries come in page order, but "<" sits between page 1 and the run, and ">" sits before the
    // last page. Sorting by left edge gives reading order, for example 1, <, 7, 8, >, 10.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.rect.left() < b.rect.left(); });
    return boxes;
}

QStringList PageSelector::VisibleBoxes() const {
    QStringList texts;
    for (const Box& box : Boxes()) texts << box.Text();
    return texts;
}

void PageSelector::AnnounceSelection() {
    // Skips the work when no accessibility client is listening.
    if (!QAccessible::isActive()) return;
    const std::vector<Box> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].page == CurrentPage()) AnnounceItemSelected(this, static_cast<int>(i));
    QAccessibleValueChangeEvent value(this, CurrentPage());
    QAccessible::updateAccessibility(&value);
}

void PageSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), style_.background);
    // A one-pixel line along the top edge separates the strip from what is above it.
    painter.fillRect(QRect(0, 0, width(), 1), style_.topLine);
    auto drawBox = [&](const QRect& box, const QString& text, bool selected) {
        if (box.isEmpty()) return;
        painter.fillRect(box, selected ? style_.selectedBack : style_.boxBack);
        painter.setPen(selected ? style_.selectedText : style_.boxText);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    };
    for (const Entry& entry : entries_) drawBox(entry.box, QString::number(entry.page), entry.selected);
    // "<" and ">" are never drawn as selected.
    drawBox(back_, QStringLiteral("<"), false);
    drawBox(forward_, QStringLiteral(">"), false);
}

void PageSelector::mousePressEvent(QMouseEvent* event) { Tap(event->position().toPoint()); }

void PageSelector::keyPressEvent(QKeyEvent* event) {
    // With no pages, s is -1. Every key then yields a page that SelectPage rejects.
    const int s = CurrentPage();
    int page = s;
    switch (event->key()) {
        case Qt::Key_Left: page = s - 1; break;
        case Qt::Key_Right: page = s + 1; break;
        case Qt::Key_Home: page = 1; break;
        case Qt::Key_End: page = PageCount(); break;
        default: return QWidget::keyPressEvent(event);
    }
    // As with a tap, the page on show is not loaded again.
    if (page != s) SelectPage(page, true);
}

void PageSelector::Tap(const QPoint& at) {
    const int n = PageCount();
    const int s = CurrentPage();
    if (n == 0) return;
    // The first box and "<" exist only in the WithFirst and WithBoth modes, and ">" and the last
    // box only in WithLast and WithBoth. This keeps a stale rectangle of another mode from being
    // hit.
    const bool first = mode_ == WithFirst || mode_ == WithBoth;
    const bool last = mode_ == WithLast || mode_ == WithBoth;
    if (first && entries_.front().box.contains(at)) return SelectPage(1, true);
    // "<" and ">" step one page from the current one. SelectPage ignores a step past either end.
    if (first && back_.contains(at)) return SelectPage(s - 1, true);
    if (last && forward_.contains(at)) return SelectPage(s + 1, true);
    if (last && entries_.back().box.contains(at)) return SelectPage(n, true);
    for (const Entry& entry : entries_)
        if (!entry.box.isEmpty() && entry.box.contains(at) && !entry.selected) return SelectPage(entry.page, true);
}

}  // namespace DorvexMobile
