/*
 * Shows a ticket's notes, billing entries and posts as one scrolled column of owner-drawn entries
 * of different heights, and offers copy menus for them. Each entry's height comes from wrapping
 * its body at the viewport width. total_ adds up these heights and, together with the viewport
 * height, bounds offset_, which is zero or negative: the pixel distance the content is scrolled
 * up. The scroll bar mirrors offset_ in font-height units, and syncingBar_ keeps its updates from
 * echoing back. Painting records each entry's top, and HitTest uses it to find the entry under a
 * right click or long press. The Menu key uses the entry at the top of the view instead.
 */
#include "widgets/PostListView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "core/Host.h"
#include "core/TimeFormat.h"
#include "widgets/DrawnItemsAccessible.h"
#include "widgets/ListView.h"
#include "widgets/LongPress.h"
#include "widgets/TextWrap.h"

namespace DorvexMobile {
namespace {

// Builds the QString from the string's UTF-16 buffer and its stated length.
QString Q(const dvx::String& text) { return QString::fromUtf16(text.c_str(), static_cast<qsizetype>(text.Length())); }

// Never less than 1, so wrapping always gets a positive width.
int BodyWidth(int width, int margin) { return std::max(1, width - 2 * margin); }

void DrawLine(QPainter& painter, const QColor& colour, int x1, int x2, int y) {
    // A one-pixel-high fill. The width is clamped to 0 when x2 is left of x1.
    painter.fillRect(QRect(x1, y, std::max(0, x2 - x1), 1), colour);
}

// Single line, cut to fit, vertically centred in the row.
void DrawFitted(QPainter& painter, const QFont& font, const QColor& colour, const QRect& row, const QString& text,
                Qt::Alignment align = Qt::AlignLeft) {
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetrics metrics(font);
    // The text is cut with "..." to the row's width. TextDontClip keeps glyphs that overhang the
    // rectangle from being cut off.
    painter.drawText(row, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip,
                     dvx::FitText(metrics, text, row.width()));
}

}  // namespace

QString NoteHeading(const tagNOTE& note, std::int64_t now) {
    // The age is split into parts from the note's dateline up to now.
    dvx::DurationParts age = dvx::SplitDuration(note.dateline, now);
    // A note a little ahead of the clock (which counts in 100 seconds) is no time old.
    for (std::int64_t* part : {&age.days, &age.hours, &age.minutes, &age.seconds}) *part = std::max<std::int64_t>(*part, 0);
    // Reads, for example, "Note: name - date time (age)".
    return QStringLiteral("Note: %1 - %2 (%3)")
        .arg(Q(note.fullname), Q(dvx::FormatDateTime(note.dateline, dvx::kShowDate | dvx::kShowTime)),
             Q(dvx::FormatDuration(age, true)));
}

QString BillingHeading(const tagTIMETRACK& entry) {
    return QStringLiteral("Billing: %1 - %2")
        .arg(Q(entry.creatorname), Q(dvx::FormatDateTime(entry.dateline, dvx::kShowDate | dvx::kShowTime)));
}

QString BillingTimes(const tagTIMETRACK& entry) {
    return QStringLiteral("Worked: %1; Billable: %2")
        .arg(Q(dvx::FormatMinutes(entry.timespent)), Q(dvx::FormatMinutes(entry.timebillable)));
}

TicketPostListView::TicketPostListView(dvx::Host& host, PostListStyle style, QWidget* parent)
    : QAbstractScrollArea(parent), host_(host), style_(std::move(style)) {
    setObjectName(QStringLiteral("tpl"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    viewport()->grabGesture(Qt::TapAndHoldGesture);
    // Gives the bar a range that matches the empty list from the start.
    UpdateScrollBar();
}

// The font height, at least 1 because the scroll bar maths divides by it.
int TicketPostListView::ScrollUnit() const { return std::max(1, QFontMetrics(font()).height()); }

void TicketPostListView::Measure(PostListEntry& entry) const {
    const int w = viewport()->width();
    const int m = style_.margin;
    const int i = style_.iconSize;
    const QFontMetrics normal(style_.normal);
    const int line = normal.lineSpacing();
    // Each height follows the rows DrawEntry lays out. For a note with m=4, a 16-pixel icon over a
    // 15-pixel font and a 45-pixel body, the height is 16 + 45 + 16 + 1 = 78.
    switch (entry.type) {
        case PostListEntry::Note:
            entry.bodyHeight = dvx::WrapText(normal, Q(entry.note.contents), BodyWidth(w, m));
            entry.height = std::max(normal.height(), i) + entry.bodyHeight + 4 * m + 1;
            break;
        case PostListEntry::Post:
            entry.bodyHeight = dvx::WrapText(normal, Q(entry.post.contents), BodyWidth(w, m));
            entry.height = QFontMetrics(style_.header).lineSpacing() + std::max(line, i) + entry.bodyHeight + 6 * m + 1;
            break;
        case PostListEntry::Billing:
            entry.bodyHeight = dvx::WrapText(normal, Q(entry.billing.notes), BodyWidth(w, m));
            // A billing entry counts its separator and body margins even when its notes are empty,
            // though DrawEntry then draws neither the separator nor the bottom line.
            entry.height = std::max(line, i) + line + entry.bodyHeight + 5 * m + 1;
            break;
    }
}

void TicketPostListView::Add(PostListEntry entry) {
    // Until the list has its first width, entries wait to be measured once, at that width.
    if (measuredWidth_ >= 0) Measure(entry);
    // An unmeasured entry adds whatever height it already carries. resizeEvent rebuilds total_
    // once the width is known.
    total_ += entry.height;
    entries_.push_back(std::move(entry));
    UpdateScrollBar();
    // Drawing is left until SetPainting turns painting on.
    if (painting_) viewport()->update();
}

void TicketPostListView::AddNote(const tagNOTE& note) {
    PostListEntry entry;
    entry.type = PostListEntry::Note;
    entry.note = note;
    Add(std::move(entry));
}

void TicketPostListView::AddBilling(const tagTIMETRACK& billing) {
    PostListEntry entry;
    entry.type = PostListEntry::Billing;
    entry.billing = billing;
    Add(std::move(entry));
}

void TicketPostListView::AddPost(const tagTICKETPOST& post) {
    PostListEntry entry;
    entry.type = PostListEntry::Post;
    entry.post = post;
    Add(std::move(entry));
}

void TicketPostListView::RemovePosts() {
    // The predicate also takes each removed post's height out of total_. erase_if tests every
    // element exactly once, so each height is subtracted once.
    std::erase_if(entries_, [this](const PostListEntry& e) {
        if (e.type != PostListEntry::Post) return false;
        total_ -= e.height;
        return true;
    });
    // Pulls the view back if it now sits below the shorter content. UpdateScrollBar still runs
    // when the offset did not change, because the range has shrunk.
    SetOffset(std::max(offset_, -MaxScroll()));
    UpdateScrollBar();
}

void TicketPostListView::SetPainting(bool on) {
    painting_ = on;
    // While painting is off, paintEvent only fills the background, so turning it on needs a
    // repaint.
    if (on) viewport()->update();
}

// ---- scrolling ----

int TicketPostListView::MaxScroll() const { return std::max(0, total_ - viewport()->height()); }

void TicketPostListView::SetOffset(int offset) {
    // The offset is clamped to [-MaxScroll, 0]. An unchanged offset returns early, with no repaint
    // and no announcement.
    offset = std::clamp(offset, -MaxScroll(), 0);
    if (offset == offset_) return;
    offset_ = offset;
    UpdateScrollBar();
    if (painting_) viewport()->update();
    AnnounceCurrent();
}

void TicketPostListView::UpdateScrollBar() {
    const int unit = ScrollUnit();
    const int client = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    // The range and value are in scroll units, rounded up. For example, MaxScroll 100 with a unit
    // of 15 gives a range of 0..7, and an offset of -100 shows as 7.
    bar->setRange(0, (MaxScroll() + unit - 1) / unit);
    bar->setPageStep(std::max(1, client / unit));
    bar->setSingleStep(1);
    // syncingBar_ makes scrollContentsBy ignore the change this causes. Otherwise the offset would
    // be rounded to a whole unit.
    bar->setValue((-offset_ + unit - 1) / unit);
    // Stays in view, disabled, when there is nothing to scroll.
    bar->setEnabled(MaxScroll() > 0);
    syncingBar_ = false;
}

void TicketPostListView::scrollContentsBy(int, int) {
    if (syncingBar_) return;
    // A bar moved by the user sets the offset in whole units. For example, 7 × 15 = 105 becomes
    // -105, and SetOffset clamps it to -100 at the end.
    SetOffset(-verticalScrollBar()->value() * ScrollUnit());
}

// A positive direction moves the content up by one unit, showing more of what is below.
void TicketPostListView::ScrollLines(int direction) { SetOffset(offset_ - direction * ScrollUnit()); }

void TicketPostListView::ScrollPages(int direction) {
    const int unit = ScrollUnit();
    // The viewport height rounded down to whole units, and at least one unit. For example, 200
    // pixels with a unit of 15 steps 195.
    const int page = std::max(unit, viewport()->height() / unit * unit);
    SetOffset(offset_ - direction * page);
}

void TicketPostListView::ScrollToTop() {
    // Setting the offset directly skips SetOffset's early return, so the bar and the repaint are
    // refreshed even when already at the top.
    offset_ = 0;
    UpdateScrollBar();
    if (painting_) viewport()->update();
    // A new page of posts starts a new reading, even at the same index.
    AnnounceCurrent(true);
}

// The position is in scroll units, the same units as the bar's value.
void TicketPostListView::ScrollToPosition(int position) { SetOffset(-position * ScrollUnit()); }

// ---- the current entry ----

QRect TicketPostListView::EntryRect(int index) const {
    if (index < 0 || index >= Count()) return QRect();
    // Viewport coordinates: the offset plus the heights of every earlier entry.
    int top = offset_;
    for (int i = 0; i < index; ++i) top += Entry(i).height;
    return QRect(0, top, viewport()->width(), Entry(index).height);
}

int TicketPostListView::CurrentEntry() const {
    int bottom = offset_;
    for (int i = 0; i < Count(); ++i) {
        bottom += Entry(i).height;
        // The first entry whose bottom is below the viewport's top, which is the topmost entry at
        // least partly in view. With no entries the result is -1.
        if (bottom > 0) return i;
    }
    return Count() - 1;
}

QString TicketPostListView::EntryHeading(int index) const {
    if (index < 0 || index >= Count()) return QString();
    const PostListEntry& entry = Entry(index);
    switch (entry.type) {
        // A note's heading is built against the clock at the time of asking, so its age stays
        // current.
        case PostListEntry::Note: return NoteHeading(entry.note, dvx::Now());
        case PostListEntry::Billing: return BillingHeading(entry.billing) + QStringLiteral(". ") + BillingTimes(entry.billing);
        case PostListEntry::Post: {
            static const char* const kBadges[] = {"STAFF", "USER", "THIRD PARTY", "RECIPIENT"};
            QStringList parts{Q(entry.post.fullname), Q(entry.post.email)};
            // Creators 0 to 3 get a badge name. Any other value adds none.
            if (entry.post.creator >= 0 && entry.post.creator < 4) parts << QString::fromLatin1(kBadges[entry.post.creator]);
            parts << Q(entry.post.displaydate);
            // Empty fields are dropped so the joined text has no empty items between commas.
            parts.removeAll(QString());
            return parts.join(QStringLiteral(", "));
        }
    }
    return QString();
}

QString TicketPostListView::EntryText(int index) const {
    if (index < 0 || index >= Count()) return QString();
    const PostListEntry& entry = Entry(index);
    switch (entry.type) {
        case PostListEntry::Note: return Q(entry.note.contents);
        case PostListEntry::Billing: return Q(entry.billing.notes);
        case PostListEntry::Post: return Q(entry.post.contents);
    }
    return QString();
}

void TicketPostListView::AnnounceCurrent(bool always) {
    const int current = CurrentEntry();
    // Only a focused list speaks. The same entry is not read twice in a row unless always is set.
    if (!hasFocus() || current < 0 || (current == announced_ && !always)) return;
    announced_ = current;
    AnnounceItemFocus(this, current);
}

void TicketPostListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Gaining focus always reads the current entry, even if it was read before.
    AnnounceCurrent(true);
}

// ---- events ----

void TicketPostListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    // Only a width change alters wrapping. The first resize also measures entries that were added
    // before the list had a width.
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        total_ = 0;
        for (PostListEntry& entry : entries_) {
            Measure(entry);
            total_ += entry.height;
        }
    }
    // A new viewport height changes MaxScroll, and the page step needs updating either way.
    SetOffset(std::max(offset_, -MaxScroll()));
    UpdateScrollBar();
}

void TicketPostListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        // Up and Down move a whole page, the same as PageUp and PageDown.
        case Qt::Key_PageUp: return ScrollPages(-1);
        case Qt::Key_Down:
        case Qt::Key_PageDown: return ScrollPages(+1);
        case Qt::Key_Home: return ScrollToTop();
        case Qt::Key_End: return SetOffset(-MaxScroll());
        case Qt::Key_Left:
        // Left and Right are not used for scrolling. They are handed to whoever connects to
        // SideKey.
        case Qt::Key_Right: emit SideKey(event->key()); return;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void TicketPostListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    // The viewport is marked opaque, so the whole area is filled before anything else.
    painter.fillRect(client, palette().color(QPalette::Base));
    drawn_ = 0;
    if (!painting_) return;
    int y = offset_;
    const int width = client.width();
    for (PostListEntry& entry : entries_) {
        // Every entry's top is recorded, including entries out of view, because HitTest reads
        // these positions. Only entries overlapping the viewport are drawn and counted in drawn_.
        entry.top = y;
        if (y + entry.height > 0 && y < client.height()) {
            DrawEntry(painter, entry, y, width);
            ++drawn_;
        }
        y += entry.height;
    }
}

void TicketPostListView::DrawEntry(QPainter& painter, const PostListEntry& entry, int top, int w) const {
    const PostListStyle& s = style_;
    const int m = s.margin;
    const int i = s.iconSize;
    const QFontMetrics normal(s.normal);
    const int line = normal.lineSpacing();
    const QRect whole(0, top, w, entry.height);
    // The body is wrapped at the same width Measure used, starting at the left margin.
    auto body = [&](const dvx::String& text, const QColor& colour, int bodyTop) {
        painter.setFont(s.normal);
        painter.setPen(colour);
        dvx::WrapText(normal, Q(text), BodyWidth(w, m), &painter, QPoint(m, bodyTop));
    };
    switch (entry.type) {
        case PostListEntry::Note: {
            painter.fillRect(whole, s.noteBack);
            painter.drawPixmap(m, top + m, s.noteIcon);
            const int rowHeight = std::max(normal.height(), i);
            const QRect row(i + 2 * m, top + m, w - m - (i + 2 * m), rowHeight);
            DrawFitted(painter, s.normal, s.noteText, row, NoteHeading(entry.note, dvx::Now()));
            const int rowBottom = top + m + rowHeight;
            DrawLine(painter, s.noteSeparator, m, w - m, rowBottom + m);
            // The body starts one pixel below the separator's row, plus a margin.
            body(entry.note.contents, s.noteText, rowBottom + 2 * m + 1);
            DrawLine(painter, s.noteBottom, 0, w, top + entry.height - 1);
            break;
        }
        case PostListEntry::Post: {
            painter.fillRect(whole, s.postBack);
            const int headerHeight = QFontMetrics(s.header).lineSpacing();
            // The name takes the left half in the header font, and the e-mail is right-aligned in
            // the right half.
            const QRect first(m, top + m, w / 2 - m, headerHeight);
            DrawFitted(painter, s.header, s.postText, first, Q(entry.post.fullname));
            DrawFitted(painter, s.normal, s.postText, QRect(w / 2, top + m, w / 2 - m, headerHeight),
                       Q(entry.post.email), Qt::AlignRight);
            const int secondTop = top + m + headerHeight + m;
            const int secondHeight = std::max(line, i);
            int dateLeft = m;
            int dateHeight = secondHeight;
            // A badge is drawn only when the creator indexes a pixmap in the style. The date then
            // moves to the right of the badge and takes the badge's height.
            if (entry.post.creator >= 0 && entry.post.creator < static_cast<int>(s.badges.size())) {
                const QPixmap& badge = s.badges[static_cast<std::size_t>(entry.post.creator)];
                painter.drawPixmap(m, secondTop, badge);
                dateLeft = m + badge.width() + 2 * m;
                dateHeight = badge.height();
            }
            DrawFitted(painter, s.normal, s.postText, QRect(dateLeft, secondTop, w - m - dateLeft, dateHeight),
                       Q(entry.post.displaydate));
            const int secondBottom = secondTop + secondHeight;
            DrawLine(painter, s.postSeparator, m, w - m, secondBottom + m);
            body(entry.post.contents, s.postText, secondBottom + 2 * m + 1);
            DrawLine(painter, s.postBottom, 0, w, top + entry.height - 1);
            break;
        }
        case PostListEntry::Billing: {
            painter.fillRect(whole, s.billingBack);
            painter.drawPixmap(m, top + m, s.billingIcon);
            const int rowHeight = std::max(line, i);
            DrawFitted(painter, s.normal, s.billingText, QRect(i + 2 * m, top + m, w - m - (i + 2 * m), rowHeight),
                       BillingHeading(entry.billing));
            const int secondTop = top + m + rowHeight + m;
            DrawFitted(painter, s.normal, s.billingText, QRect(m, secondTop, w - 2 * m, line), BillingTimes(entry.billing));
            // With no notes, only the heading and the times are drawn.
            if (!entry.billing.notes.IsEmpty()) {
                const int secondBottom = secondTop + line;
                DrawLine(painter, s.billingSeparator, m, w - m, secondBottom + m);
                body(entry.billing.notes, s.billingText, secondBottom + 2 * m + 1);
                DrawLine(painter, s.billingBottom, 0, w, top + entry.height - 1);
            }
            break;
        }
    }
}

// ---- copy menus ----

int TicketPostListView::HitTest(const QPoint& at) const {
    // Uses the tops recorded by the last paint, so hits match what is on screen. The result is -1
    // when no entry is under the point.
    for (int index = 0; index < Count(); ++index) {
        const PostListEntry& entry = Entry(index);
        if (QRect(0, entry.top, viewport()->width(), entry.height).contains(at)) return index;
    }
    return -1;
}

dvx::AutoMenuPtr TicketPostListView::BuildCopyMenu(int index) const {
    // An out-of-range index gives no menu, and the caller reports an error.
    if (index < 0 || index >= Count()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Each action carries its command number as data. OpenCopyMenuOf reads it back for
    // RunCopyCommand.
    auto add = [&](int command, const char* text) { menu->addAction(QString::fromLatin1(text))->setData(command); };
    switch (Entry(index).type) {
        case PostListEntry::Note:
            menu->setObjectName(QStringLiteral("menu%1").arg(CopyMenu::Note));
            add(CopyMenu::CopyNoteContents, "Copy contents");
            break;
        case PostListEntry::Billing:
            menu->setObjectName(QStringLiteral("menu%1").arg(CopyMenu::Billing));
            add(CopyMenu::CopyBillingNotes, "Copy notes");
            break;
        case PostListEntry::Post:
            menu->setObjectName(QStringLiteral("menu%1").arg(CopyMenu::Post));
            add(CopyMenu::CopyPostEmail, "Copy e-mail address");
            add(CopyMenu::CopyPostContents, "Copy contents");
            break;
    }
    return menu;
}

bool TicketPostListView::RunCopyCommand(int index, int command) {
    const dvx::String* text = nullptr;
    if (index >= 0 && index < Count()) {
        const PostListEntry& entry = Entry(index);
        // A command only finds text when it matches the entry's type. A mismatch or a bad index
        // leaves text null and ends in the error message.
        if (command == CopyMenu::CopyNoteContents && entry.type == PostListEntry::Note) text = &entry.note.contents;
        if (command == CopyMenu::CopyBillingNotes && entry.type == PostListEntry::Billing) text = &entry.billing.notes;
        if (command == CopyMenu::CopyPostEmail && entry.type == PostListEntry::Post) text = &entry.post.email;
        if (command == CopyMenu::CopyPostContents && entry.type == PostListEntry::Post) text = &entry.post.contents;
    }
    QClipboard* clipboard = QApplication::clipboard();
    bool copied = false;
    if (text && clipboard) {
        // The stored value, whole: not the cut or wrapped text on the screen.
        const QString value = Q(*text);
        clipboard->setText(value);
        // The copy counts as done only if the clipboard reads back the same text.
        copied = clipboard->text() == value;
    }
    if (!copied) dvx::ShowError(host_, u"Unable to set clipboard text!");
    return copied;
}

void TicketPostListView::OpenCopyMenu(const QPoint& at, const QPoint& global) {
    const int index = HitTest(at);
    // A point between or below entries opens nothing.
    if (index >= 0) OpenCopyMenuOf(index, global);
}

void TicketPostListView::OpenCopyMenuOf(int index, const QPoint& global) {
    dvx::AutoMenuPtr menu = BuildCopyMenu(index);
    if (!menu || menu->actions().isEmpty()) {
        dvx::ShowError(host_, u"Unable to load menu!");
        return;
    }
    // exec blocks until the user chooses or dismisses. A dismissed menu returns null and copies
    // nothing, and the menu is freed when the function returns.
    if (QAction* chosen = menu->exec(global)) RunCopyCommand(index, chosen->data().toInt());
}

void TicketPostListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key: the current entry's menu, at the part of it in view.
        const int index = CurrentEntry();
        const QRect shown = EntryRect(index).intersected(viewport()->rect());
        // With no entries the index is -1 and no menu opens.
        if (index >= 0) OpenCopyMenuOf(index, viewport()->mapToGlobal(shown.topLeft()));
        return;
    }
    // Events of the viewport arrive here in its own coordinates.
    OpenCopyMenu(event->pos(), event->globalPos());
}

bool TicketPostListView::viewportEvent(QEvent* event) {
    if (const std::optional<QPoint> global = LongPressEnd(event)) {
        // A finished long press opens the menu at the press point. Returning true keeps the base
        // class from handling the gesture.
        OpenCopyMenu(viewport()->mapFromGlobal(*global), *global);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace DorvexMobile
