/*
 * Draws a vertically scrolling stack of collapsible sections, each a header with a plus or minus
 * box and a title above an owned form widget shown only while the section is open. RecomputeLayout
 * sums the section heights into total_, clamps the scroll offset_, which is zero or negative and
 * moves the content up, sets each section's rectangle and open form's geometry, then syncs the
 * scroll bar. OpenSection, CloseSection and FocusSection change a section's state, lay out again,
 * tell accessibility clients and move the keyboard focus. The scroll bar counts in header heights,
 * and syncingBar_ keeps its own updates from scrolling back. With painting turned off, only the
 * background is filled.
 */
#include "widgets/DialogListCtrl.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <mutex>

#include "widgets/DrawnItemsAccessible.h"
#include "widgets/TabKeys.h"

namespace DorvexMobile {

DialogListCtrl::DialogListCtrl(DialogListStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
    setObjectName(QStringLiteral("DialogListCtrl"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Sections"));
    const QPalette& p = palette();
    // Colours the style leaves invalid are taken from the widget's palette.
    if (!style_.background.isValid()) style_.background = p.color(QPalette::Base);
    if (!style_.gradientBottom.isValid()) style_.gradientBottom = p.color(QPalette::Highlight);
    if (!style_.title.isValid()) style_.title = p.color(QPalette::Text);
    if (!style_.sign.isValid()) style_.sign = p.color(QPalette::Text);
    if (!style_.focusedSign.isValid()) style_.focusedSign = p.color(QPalette::Text);
    // The header height can come from the title font's metrics; it is kept at least 1 because the
    // scroll code divides by it.
    if (style_.headerHeightOf) style_.headerHeight = style_.headerHeightOf(QFontMetrics(style_.titleFont));
    style_.headerHeight = std::max(1, style_.headerHeight);
    bar_ = new QScrollBar(Qt::Vertical, this);
    // Dragging the bar scrolls the content; values set by UpdateScrollBar itself are ignored
    // through syncingBar_.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncingBar_) ScrollToPosition(value);
    });
    UpdateScrollBar();
}

DialogListCtrl::~DialogListCtrl() = default;

int DialogListCtrl::Count() const {
    std::lock_guard hold(lock_);
    return static_cast<int>(sections_.size());
}

QWidget* DialogListCtrl::Form(int index) const {
    std::lock_guard hold(lock_);
    // An index out of range gives null instead of failing.
    return index >= 0 && index < Count() ? sections_[static_cast<std::size_t>(index)].form : nullptr;
}

QString DialogListCtrl::Title(int index) const { return index >= 0 && index < Count() ? sections_[index].title : QString(); }
int DialogListCtrl::TemplateOf(int index) const { return index >= 0 && index < Count() ? sections_[index].templateId : 0; }
bool DialogListCtrl::IsOpen(int index) const { return index >= 0 && index < Count() && sections_[index].state == Open; }
int DialogListCtrl::FocusFlagsOf(int index) const { return index >= 0 && index < Count() ? sections_[index].focus : 0; }
QRect DialogListCtrl::SectionRect(int index) const { return index >= 0 && index < Count() ? sections_[index].rect : QRect(); }

// The width left beside the scroll bar, never below 1.
int DialogListCtrl::ClientWidth() const { return std::max(1, width() - bar_->width()); }

bool DialogListCtrl::AddSection(const QString& title, int templateId, std::unique_ptr<QWidget> form) {
    // A null form is refused; otherwise the form is released from the unique_ptr and parented to
    // this widget, which then owns it.
    if (!form) return false;
    std::lock_guard hold(lock_);
    Section section;
    section.title = title;
    section.templateId = templateId;
    section.form = form.release();
    section.form->setParent(this);
    section.form->setObjectName(QStringLiteral("id%1").arg(templateId));
    // A form keeps its own height; one never sized takes the height it asks for.
    if (!section.form->testAttribute(Qt::WA_Resized)) section.form->resize(section.form->sizeHint().expandedTo(QSize(1, 1)));
    // Hidden until its section opens.
    section.form->hide();
    sections_.push_back(section);
    RecomputeLayout();
    return true;
}

// An open section adds the form's height plus a bodyGap above and below it: header 24, form 100
// and gap 4 give a section of 132.
int DialogListCtrl::ExtraHeight(const Section& section) const { return section.form->height() + 2 * style_.bodyGap; }

int DialogListCtrl::SectionHeight(const Section& section) const {
    return style_.headerHeight + (section.state == Open ? ExtraHeight(section) : 0);
}

void DialogListCtrl::RecomputeLayout() {
    std::lock_guard hold(lock_);
    const int cw = ClientWidth();
    const DialogListStyle& s = style_;
    total_ = 0;
    // total_ has to be computed before the clamp, because MaxScroll depends on it.
    for (const Section& section : sections_) total_ += SectionHeight(section);
    // offset_ stays within [-MaxScroll, 0]: total 500 in a 300-high widget allows offsets from
    // -200 to 0.
    offset_ = std::clamp(offset_, -MaxScroll(), 0);
    int y = offset_;
    for (Section& section : sections_) {
        const int height = SectionHeight(section);
        section.rect = QRect(0, y, cw, height);
        if (section.state == Open) {
            // The form sits right of the box, a bodyGap below the header, takes the leftover width
            // and keeps its own height.
            section.form->setGeometry(s.signLength + 2 * s.boxMargin, y + s.headerHeight + s.bodyGap,
                                      std::max(1, cw - 2 * s.boxMargin - s.signLength - s.bodyGap),
                                      section.form->height());
        }
        y += height;
    }
    UpdateScrollBar();
    update();
}

void DialogListCtrl::OpenSection(int index) {
    // Out-of-range or already open sections are ignored.
    if (index < 0 || index >= Count() || sections_[index].state == Open) return;
    sections_[index].state = Open;
    // Laid out before being shown, so the form appears at its new geometry.
    RecomputeLayout();
    sections_[index].form->show();
    AnnounceOpened(index);
    // Focusing the section also moves keyboard focus into its form's first tab stop.
    FocusSection(index);
}

void DialogListCtrl::CloseSection(int index) {
    if (index < 0 || index >= Count() || sections_[index].state == Closed) return;
    Section& section = sections_[index];
    section.form->hide();
    // When the rest then fits in the window, the content goes back to the top first.
    const int client = height();
    // E.g. height 300, total 400 and extra 132: 300 < 400 and 300 >= 268, so the offset goes back
    // to 0 before the layout.
    if (client < total_ && client >= total_ - ExtraHeight(section)) offset_ = 0;
    section.state = Closed;
    RecomputeLayout();
    AnnounceOpened(index);
    FocusSection(index);
}

void DialogListCtrl::AnnounceOpened(int index) {
    QAccessible::State changed;
    // Both flags are marked changed because one turns on as the other turns off.
    changed.expanded = changed.collapsed = true;
    AnnounceItemState(this, index, changed);
}

void DialogListCtrl::ToggleSection(int index) {
    if (IsOpen(index))
        CloseSection(index);
    else
        OpenSection(index);
}

void DialogListCtrl::FocusSection(int index) {
    {
        std::lock_guard hold(lock_);
        // The previously focused section is marked WasFocused; an out-of-range index leaves no
        // section focused.
        if (focused_ >= 0 && focused_ < Count()) sections_[focused_].focus = WasFocused;
        focused_ = index >= 0 && index < Count() ? index : -1;
    }
    // With no focused section there is only a repaint.
    if (focused_ < 0) return update();
    sections_[focused_].focus = Focused;
    ScrollIntoView(focused_);
    const Section& section = sections_[focused_];
    QWidget* target = this;
    if (section.state == Open) {
        QWidget* first = FirstTabStop(section.form);
        // Focus goes to the open form's first tab stop, or to the form itself; a closed section
        // keeps focus on this widget.
        target = first ? first : section.form;
    }
    target->setFocus(Qt::OtherFocusReason);
    // A section whose form took the focus is heard through its field.
    if (target == this && hasFocus()) AnnounceItemFocus(this, focused_);
    update();
}

void DialogListCtrl::ScrollIntoView(int index) {
    const QRect r = sections_[index].rect;
    // A section above the top is scrolled down until its top shows.
    if (r.top() < 0) {
        SetOffset(offset_ - r.top());
    } else if (r.bottom() >= height()) {
        // A section past the bottom is scrolled up by its overshoot, but never so far that its
        // header leaves the top: height 300, top 250, bottom 381 shifts by 82; top 100, bottom 499
        // shifts only by 100.
        SetOffset(offset_ - std::min(r.top(), r.bottom() + 1 - height()));
    }
}

// ---- scrolling ----

int DialogListCtrl::MaxScroll() const { return std::max(0, total_ - height()); }

void DialogListCtrl::SetOffset(int offset) {
    // Clamped the same way as in RecomputeLayout; an unchanged offset skips the relayout.
    offset = std::clamp(offset, -MaxScroll(), 0);
    if (offset == offset_) return;
    offset_ = offset;
    RecomputeLayout();
}

void DialogListCtrl::UpdateScrollBar() {
    const int unit = style_.headerHeight;
    syncingBar_ = true;
    // Rounded up to whole headers: MaxScroll 200 with unit 24 gives a range of 0 to 9, and offset
    // -30 a value of 2.
    bar_->setRange(0, (MaxScroll() + unit - 1) / unit);
    bar_->setPageStep(std::max(1, height() / unit));
    bar_->setValue((-offset_ + unit - 1) / unit);
    bar_->setEnabled(MaxScroll() > 0);
    syncingBar_ = false;
}

// A positive direction lowers the offset, showing later sections.
void DialogListCtrl::ScrollLines(int direction) { SetOffset(offset_ - direction * style_.headerHeight); }

void DialogListCtrl::ScrollPages(int direction) {
    const int unit = style_.headerHeight;
    // One page is the height rounded down to whole headers, at least one: height 300 with unit 24
    // scrolls 288.
    SetOffset(offset_ - direction * std::max(unit, height() / unit * unit));
}

// A bar position beyond the content is clamped by SetOffset: position 9 gives -216, clamped to
// -200.
void DialogListCtrl::ScrollToPosition(int position) { SetOffset(-position * style_.headerHeight); }

// ---- events ----

void DialogListCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The bar takes the style's width at the right edge, and the layout follows since ClientWidth
    // and MaxScroll depend on the size.
    bar_->setGeometry(width() - extent, 0, extent, height());
    RecomputeLayout();
}

void DialogListCtrl::wheelEvent(QWheelEvent* event) {
    // 120 is one wheel notch in Qt's angle units; smaller deltas round to zero steps and scroll
    // nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) ScrollLines(-steps);
    // Accepted even when nothing scrolled, so the wheel does not reach the parent.
    event->accept();
}

void DialogListCtrl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Regaining focus announces the section that was focused.
    if (focused_ >= 0) AnnounceItemFocus(this, focused_);
}

void DialogListCtrl::keyPressEvent(QKeyEvent* event) {
    const int n = Count();
    switch (event->key()) {
        case Qt::Key_Up:
            // Up or Down with no section focused goes to the first section; Up stops at the first
            // and Down at the last.
            if (focused_ < 0 && n > 0) return FocusSection(0);
            if (focused_ > 0) FocusSection(focused_ - 1);
            return;
        case Qt::Key_Down:
            if (focused_ < 0 && n > 0) return FocusSection(0);
            if (focused_ >= 0 && focused_ + 1 < n) FocusSection(focused_ + 1);
            return;
        case Qt::Key_PageUp: return ScrollPages(-1);
        case Qt::Key_PageDown: return ScrollPages(+1);
        case Qt::Key_Space:
            // Space toggles the focused section, as a tap on its box does.
            if (focused_ >= 0) ToggleSection(focused_);
            return;
        default: QWidget::keyPressEvent(event);
    }
}

QRect DialogListCtrl::BoxRect(const Section& section) const {
    // The box is centred in the header above its separator: height 24, separator 1 and box 11 put
    // it 6 below the section's top.
    const int header = style_.headerHeight - style_.separatorWidth;
    return QRect(section.rect.left() + style_.boxMargin, section.rect.top() + (header - style_.boxSize) / 2,
                 style_.boxSize, style_.boxSize);
}

int DialogListCtrl::SectionAt(const QPoint& at) const {
    for (int i = 0; i < Count(); ++i)
        if (sections_[i].rect.contains(at)) return i;
    // -1 when the point is in no section, such as the empty area below the last one.
    return -1;
}

void DialogListCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int index = SectionAt(at);
    // A click outside every section clears the section focus.
    if (index < 0) return FocusSection(-1);
    // A click on the box toggles its section; elsewhere in a section it only focuses it.
    if (BoxRect(sections_[index]).contains(at)) return ToggleSection(index);
    if (index != focused_) FocusSection(index);
}

void DialogListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = SectionAt(event->position().toPoint());
    // A double-click anywhere in a section toggles it.
    if (index >= 0) ToggleSection(index);
}

QColor DialogListCtrl::HeaderBackground(int index) const {
    if (index < 0 || index >= Count()) return QColor();
    // The focused section comes first, then an open one, then the alternating shade, matching
    // DrawSection's choice.
    if (index == focused_) return style_.gradientTop;
    if (sections_[index].state == Open) return style_.background;
    // Numbered from 1: odd sections take the background, even ones the alternate.
    return (index + 1) % 2 == 1 ? style_.background : style_.alternateBackground;
}

void DialogListCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client(0, 0, ClientWidth(), height());
    // With painting off, only the background is filled.
    if (!painting_) return painter.fillRect(client, style_.background);
    std::lock_guard hold(lock_);
    // Tracks the bottom of the last section so the space below it can be filled; with no sections
    // it stays at the offset.
    int bottom = offset_;
    for (int i = 0; i < Count(); ++i) {
        const Section& section = sections_[i];
        // Only visible sections are drawn; the 1-based number decides the alternating shade.
        if (section.rect.intersects(client)) DrawSection(painter, section, i + 1, i == focused_);
        bottom = section.rect.bottom() + 1;
    }
    if (bottom < client.height())
        painter.fillRect(QRect(0, bottom, client.width(), client.height() - bottom), palette().color(QPalette::Base));
}

void DialogListCtrl::DrawSection(QPainter& painter, const Section& section, int number, bool focused) const {
    const DialogListStyle& s = style_;
    const QRect r = section.rect;
    const QRect header(r.left(), r.top(), r.width(), s.headerHeight);
    if (focused) {
        QLinearGradient gradient(header.topLeft(), header.bottomLeft());
        gradient.setColorAt(0, s.gradientTop);
        gradient.setColorAt(1, s.gradientBottom);
        painter.fillRect(header, gradient);
        // Only the header takes the gradient; an open body keeps the plain background.
        if (section.state == Open) painter.fillRect(r.adjusted(0, s.headerHeight, 0, 0), s.background);
    } else {
        // Only closed sections alternate; an open one takes the background.
        const bool alternate = section.state == Closed && number % 2 == 0;
        painter.fillRect(r, alternate ? s.alternateBackground : s.background);
    }
    const QRect box = BoxRect(section);
    painter.fillRect(box, focused ? s.focusedBoxFill : s.boxFill);
    QPen border(focused ? s.focusedBoxBorder : s.boxBorder, s.boxBorderWidth);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    const qreal half = s.boxBorderWidth / 2.0;
    // Inset by half the pen width so the stroke stays inside the box: width 1 insets 0.5 on each
    // side.
    painter.drawRect(QRectF(box).adjusted(half, half, -half, -half));
    QPen sign(focused ? s.focusedSign : s.sign, s.boxBorderWidth);
    sign.setCapStyle(Qt::FlatCap);
    painter.setPen(sign);
    const QPointF centre = QRectF(box).center();
    const qreal arm = s.signLength / 2.0;
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    // The vertical stroke turns the minus into a plus while the section is closed.
    if (section.state == Closed)
        painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
    painter.setFont(s.titleFont);
    painter.setPen(focused ? s.focusedTitle : s.title);
    // The title runs from a bodyGap right of the box to the section's right edge, over the
    // header's height.
    const QRect title(box.right() + 1 + s.bodyGap, r.top(), r.right() - box.right() - s.bodyGap, s.headerHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, section.title);
    // The separator is drawn inside the section's own rectangle, along its bottom.
    painter.fillRect(QRect(r.left(), r.bottom() + 1 - s.separatorWidth, r.width(), s.separatorWidth), s.separator);
}

void DialogListCtrl::SetPainting(bool on) {
    painting_ = on;
    // Repaints so the change shows at once.
    update();
}

}  // namespace DorvexMobile
