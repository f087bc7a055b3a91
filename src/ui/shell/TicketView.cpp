/*
 * Draws and drives the main ticket list. TicketDelegate paints each row from its
 * TicketListItemData and asks SortValueOf for the coloured value that depends on the view's
 * current sort column. RowReading gives screen readers the same facts as text. TicketView turns
 * keys, clicks, context menus and tap-and-hold into its signals and into SelectRow, and paints a
 * blank viewport while disabled. The bold font for new rows is derived from the list font only in
 * Create.
 */
#include "shell/TicketView.h"

#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app/LoginData.h"
#include "core/TicketListRecords.h"
#include "shell/Ids.h"
#include "shell/TimeText.h"
#include "widgets/Icons.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(34, 173, 11);
const QColor kAmber(237, 201, 2);
const QColor kOrange(252, 158, 6);

// Red sits in the low byte, green in the next byte and blue in the third; any higher bits are
// ignored. For example, 0x0000FF gives red 255, green 0, blue 0.
QColor FromColourValue(std::uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

const TicketListItemData* RowData(const dvx::ListItem& item) {
    return dynamic_cast<const TicketListItemData*>(item.ownedData.get());
}

// Seconds, the same unit as TimeText::Now and the row's times.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

class TicketDelegate : public dvx::ListItemDelegate {
public:
    explicit TicketDelegate(TicketView& view) : dvx::ListItemDelegate(view), tickets_(view) {}

protected:
    void DrawItem(QPainter& painter, const QRect& row, bool selected, const dvx::ListItem& item) const override {
        const TicketListItemData* data = RowData(item);
        if (!data) return;
        const dvx::ListViewParams& p = view_.Params();
        const int icon = view_.IconSize();
        // Same precedence as Fill: the deletion mark beats the attachment mark, which beats the
        // plain ticket icon.
        const int marker = data->flags & kRowMarkedForDeletion   ? Resource::IconDeletionMark
                           : data->flags & kRowWantsAttachments ? Resource::IconAttachments
                                                                : Resource::IconTicket;
        // Centred vertically: in a 60 px row with a 32 px icon, the icon sits 14 px below the row
        // top.
        painter.drawPixmap(p.iconLeftMargin, row.top() + (row.height() - icon) / 2, dvx::IconPixmap(marker, icon, painter.device()->devicePixelRatioF()));

        // The text area starts to the right of the icon and its gaps and is inset by the top,
        // bottom and right padding.
        const QRect area(QPoint(row.left() + p.iconLeftMargin + p.iconTextGap + icon, row.top() + p.topPadding),
                         QPoint(row.right() - p.spareSpacing, row.bottom() - p.bottomPadding));
        // The top line is split into thirds: creator on the left, creation date in the centre,
        // sort value on the right. Each text is cut to one third's width, so the three never
        // overlap.
        const int third = area.width() / 3;
        const QFontMetrics metrics(view_.ListFont());
        const QRect top(area.left(), area.top(), area.width(), metrics.height());
        const QRect bottom(area.left(), area.top() + metrics.height() + p.lineGap, area.width(), metrics.height());
        const QColor normal = selected ? view_.SelectedTextColour() : p.textColour;

        painter.setFont(view_.ListFont());
        // Computed at paint time against the current clock, so due and activity texts and colours
        // age without the rows being reloaded.
        const SortValue value = SortValueOf(*data, tickets_.SortColumn(), TimeText::Now());
        if (!value.text.isEmpty()) {
            // A selected row draws the value in the selected text colour and ignores its own
            // colour. An invalid colour falls back to the normal pen.
            painter.setPen(selected ? view_.SelectedTextColour() : value.colour.isValid() ? value.colour : normal);
            painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter, dvx::FitText(metrics, value.text, third));
        }
        painter.setPen(normal);
        painter.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter,
                         dvx::FitText(metrics, TimeText::Date(data->dateline), third));
        painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, dvx::FitText(metrics, ToQString(data->fullname), third));

        const QFont& subjectFont = data->bold ? tickets_.BoldFont() : view_.ListFont();
        painter.setFont(subjectFont);
        const QFontMetrics subjectMetrics(subjectFont);
        // The subject gets the whole width less one space's advance, in bold for a row flagged
        // bold.
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                         dvx::FitText(subjectMetrics, ToQString(data->subject),
                                      area.width() - subjectMetrics.horizontalAdvance(QLatin1Char(' '))));
    }

private:
    TicketView& tickets_;
};

}  // namespace

// Creator-name and creation-date columns fall to the default and return an empty value. Each
// lookup case also returns empty when the login snapshot has no entry for the row's id.
SortValue SortValueOf(const TicketListItemData& row, std::uint32_t column, std::int64_t now) {
    switch (column) {
        case kSortDepartment: {
            const LoginSnapshotPtr login = CurrentLogin();
            if (const tagDEPARTMENT* d = login->Department(row.departmentid)) return {ToQString(d->title), QColor()};
            return {};
        }
        case kSortStatus: {
            const LoginSnapshotPtr login = CurrentLogin();
            if (const tagSTATUS* s = login->Status(row.ticketstatusid)) return {ToQString(s->title), FromColourValue(s->statuscolor)};
            return {};
        }
        case kSortPriority: {
            const LoginSnapshotPtr login = CurrentLogin();
            if (const tagPRIORITY* p = login->Priority(row.priorityid)) return {ToQString(p->title), FromColourValue(p->prioritycolor)};
            return {};
        }
        case kSortDueDate: {
            // A duetime of 0 means no due date and shows nothing. A past due time shows in red how
            // long ago it passed.
            if (row.duetime == 0) return {};
            if (row.duetime < now) return {TimeText::Since(row.duetime, now, false), kRed};
            const std::int64_t left = row.duetime - now;
            // Example: due in 3,000 s is under an hour and shows orange; in 7,200 s it shows
            // amber; in 90,000 s it shows green.
            const QColor colour = left >= kDay ? kGreen : left >= kHour ? kAmber : kOrange;
            return {TimeText::Since(now, row.duetime, false), colour};
        }
        case kSortLastActivity: {
            const std::int64_t age = now - row.lastactivity;
            // Example: activity 90,000 s ago is at least a day but not over two days, so it is
            // orange. Exactly 172,800 s is still orange; only beyond that is it red. Under 3,600 s
            // it is green.
            const QColor colour = age > 2 * kDay ? kRed : age >= kDay ? kOrange : age >= kHour ? kAmber : kGreen;
            return {TimeText::Since(row.lastactivity, now, true), colour};
        }
        case kSortLastReplier: return {ToQString(row.lastreplier), QColor()};
        default: return {};
    }
}

QString RowReading(const TicketListItemData& row, std::uint32_t column, std::int64_t now) {
    QStringList parts{ToQString(row.fullname), TimeText::Date(row.dateline), SortValueOf(row, column, now).text,
                      ToQString(row.subject)};
    if (row.bold) parts << QStringLiteral("new");
    if (row.flags & kRowMarkedForDeletion)
        parts << QStringLiteral("marked for deletion");
    else if (row.flags & kRowWantsAttachments)
        parts << QStringLiteral("attachments requested");
    // Drops empty parts, such as the sort value for the creator column or a missing name, so the
    // reading never contains ", ,".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

TicketView::TicketView(QWidget* parent) : dvx::ListView(parent) {
    SetDelegate(std::make_unique<TicketDelegate>(*this));
    // Qt's own list interface reads the rows and follows the selection; it learns their texts here.
    Model().SetAccessibleText([this](const dvx::ListItem& item) {
        const TicketListItemData* row = RowData(item);
        // The reading uses the view's current sort column. Rows without ticket data read as their
        // plain item text.
        return row ? RowReading(*row, sortColumn_, TimeText::Now()) : item.text;
    });
    // The object name is built from the list's control id.
    setObjectName(QStringLiteral("id%1").arg(Control::TicketList));
    setAccessibleName(QStringLiteral("Tickets"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // A held finger opens the quick actions as a right click does.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::TapAndHoldGesture);
    // A tap on a row opens it; a double click opens it with its first click.
    connect(this, &QAbstractItemView::clicked, this, [this] { emit OpenRequested(); });
}

bool TicketView::Create(const dvx::ListViewParams& params) {
    // The bold font copies whatever font the base Create set up, and is derived even when Create
    // reports failure.
    const bool made = dvx::ListView::Create(params);
    bold_ = ListFont();
    bold_.setWeight(QFont::Bold);
    return made;
}

// Null for an index whose data is missing or not ticket data.
TicketListItemData* TicketView::Row(int index) const { return dynamic_cast<TicketListItemData*>(ItemData(index)); }

// Linear scan that returns the first row with that ticket id, or -1 when there is none.
int TicketView::FindRow(std::int32_t ticketid) const {
    for (int i = 0; i < Count(); ++i)
        if (const TicketListItemData* row = Row(i); row && row->ticketid == ticketid) return i;
    return -1;
}

void TicketView::SelectRow(int index) {
    const QModelIndex target = model()->index(index, 0);
    // An out-of-range index yields an invalid model index, and nothing changes.
    if (!target.isValid()) return;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
}

void TicketView::keyPressEvent(QKeyEvent* event) {
    const int count = Count();
    const int selected = SelectedIndex();
    switch (event->key()) {
        case Qt::Key_Down:
            // Down on the last row wraps to the first. With nothing selected, the first press
            // selects the topmost visible row, the one at viewport point (1,1), or row 0 when that
            // point hits no row.
            if (count > 0 && selected == count - 1) return SelectRow(0);
            if (selected < 0 && count > 0) return SelectRow(std::max(0, indexAt(QPoint(1, 1)).row()));
            break;
        case Qt::Key_Up:
            // Mirror of the Down case: Up on the first row wraps to the last.
            if (count > 0 && selected == 0) return SelectRow(count - 1);
            if (selected < 0 && count > 0) return SelectRow(std::max(0, indexAt(QPoint(1, 1)).row()));
            break;
        case Qt::Key_Home:
            // Home and End are consumed even on an empty list, so the base class never sees them.
            if (count > 0) SelectRow(0);
            return;
        case Qt::Key_End:
            if (count > 0) SelectRow(count - 1);
            return;
        // Left and Right are consumed here and become department steps instead of reaching the
        // base list.
        case Qt::Key_Left: emit DepartmentStepRequested(-1); return;
        case Qt::Key_Right: emit DepartmentStepRequested(+1); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: emit OpenRequested(); return;
        default: break;
    }
    dvx::ListView::keyPressEvent(event);
}

void TicketView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(event->pos());
    // Only a mouse right click moves the selection to the row under the pointer. A keyboard menu
    // request acts on the row already selected.
    if (at.isValid() && event->reason() == QContextMenuEvent::Mouse) SelectRow(at.row());
    // With no rows, or no selection, no quick actions are offered.
    if (Count() == 0 || SelectedIndex() < 0) return;
    emit QuickActionsRequested(event->globalPos());
}

void TicketView::paintEvent(QPaintEvent* event) {
    // During a synchronisation the list is blank: its rows are about to be replaced.
    if (!isEnabled()) {
        QPainter painter(viewport());
        // The viewport is filled with the palette's base colour instead of painting rows.
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Active, QPalette::Base));
        return;
    }
    dvx::ListView::paintEvent(event);
}

bool TicketView::event(QEvent* event) {
    // Holding a finger on a row is the touch screen's right click.
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // Only a finished hold acts. It is consumed even when nothing ends up selected, while
        // other gesture states go on to the base class.
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            // The hold position is global, so it is mapped into viewport coordinates before the
            // row hit test. The signal still gets the global point, as contextMenuEvent sends.
            const QPoint at = viewport()->mapFromGlobal(hold->position().toPoint());
            if (const QModelIndex row = indexAt(at); row.isValid()) SelectRow(row.row());
            if (Count() > 0 && SelectedIndex() >= 0) emit QuickActionsRequested(hold->position().toPoint());
            return true;
        }
    }
    return dvx::ListView::event(event);
}

void TicketView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A scroll bar beside the blank list would say rows are there to scroll to.
        setVerticalScrollBarPolicy(isEnabled() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Repaints at once, so paintEvent switches between the blank fill and the rows.
        viewport()->update();
    }
    dvx::ListView::changeEvent(event);
}

}  // namespace DorvexMobile
