/*
 * Draws the synchronisation's progress strip and its percentage bar, and carries the SyncView
 * calls, which may come from stage threads, onto the strip's own thread. Each SyncView method
 * wraps its work in OnUiThread. OnUiThread runs the work at once on the strip's thread and
 * otherwise queues it there; only the end of a synchronisation waits for it to run. The strip
 * starts hidden, and RestoreMainWindow hides it again.
 */
#include "shell/ProgressStrip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QThread>

#include "app/NewActivity.h"
#include "shell/Ids.h"
#include "widgets/Text.h"

namespace DorvexMobile {

PercentBar::PercentBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("id%1").arg(Control::ProgressBar));
    setMinimumSize(75, 16);
}

void PercentBar::SetPercent(std::int64_t percent) {
    percent_ = percent;
    text_ = QStringLiteral("%1%").arg(percent);
    repaint();
}

void PercentBar::ClearText() {
    percent_ = 0;
    text_.clear();
    repaint();
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect all = rect();
    p.fillRect(all, pal.color(QPalette::Button));
    // The fill is the clamped percentage of the width, truncated: 37 on a 75-pixel bar gives
    // 27.75, so 27 pixels. Values outside 0 to 100 draw empty or full while the text still shows
    // the raw number.
    const int filled = static_cast<int>(std::clamp<std::int64_t>(percent_, 0, 100) * 0.01 * all.width());
    const QRect done(0, 0, filled, all.height());
    p.fillRect(done, pal.color(QPalette::Highlight));
    // One text, clipped twice: over the fill in highlight text, over the rest in window text.
    p.save();
    p.setClipRect(done);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(all, Qt::AlignCenter, text_);
    p.restore();
    // The second clip covers the remaining width, so each part of the text is drawn in one colour
    // only.
    p.setClipRect(QRect(filled, 0, all.width() - filled, all.height()));
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(all, Qt::AlignCenter, text_);
    p.setClipping(false);
    p.setPen(pal.color(QPalette::Mid));
    // Shrunk by one pixel on the right and bottom so the frame stays inside the widget.
    p.drawRect(all.adjusted(0, 0, -1, -1));
}

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("id%1").arg(Control::ProgressWindow));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("id%1").arg(Control::ProgressStatus));
    status_->setForegroundRole(QPalette::ButtonText);
    status_->setTextFormat(Qt::PlainText);
    bar_ = new PercentBar(this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("id%1").arg(Resource::ProgressMenuBar));
    connect(cancel_, &QPushButton::clicked, this, &ProgressStrip::CancelRequested);
    hide();
}

int ProgressStrip::HeightFor(const QFontMetrics& metrics) {
    // One line is the font height plus leading plus 4, and a tenth is added by integer division.
    // For example, a height of 16 with no leading gives 20 + 2 = 22.
    const int line = metrics.height() + metrics.leading() + 4;
    return line + line / 10;
}

void ProgressStrip::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    const int key = cancel_->sizeHint().width();
    // rest is the width left of the Cancel key, less a 4-pixel margin. The status takes three
    // quarters of it and the bar the last quarter. With w 240 and a key 80 wide, rest is 156: the
    // status is 113 wide at x 2, the bar 39 wide at x 115, and the key at x 158.
    const int rest = w - key - 4;
    const int c = static_cast<int>(0.25 * rest);
    status_->setGeometry(2, 0, static_cast<int>(0.75 * rest) - 4, h);
    bar_->setGeometry(rest - c - 2, 2, c, h - 4);
    cancel_->setGeometry(w - key - 2, 1, key, h - 2);
}

void ProgressStrip::OnUiThread(std::function<void()> work, bool wait) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // From another thread the work is queued onto the strip's thread. With wait, the calling
    // thread blocks until the work has finished.
    QMetaObject::invokeMethod(this, std::move(work), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void ProgressStrip::ShowStatus(const dvx::String& text) {
    // The text is converted on the calling thread and captured by value, so the queued call does
    // not read the caller's string.
    OnUiThread([this, t = ToQString(text)] {
        status_->setText(t);
        emit StatusShown(t);
    });
}

void ProgressStrip::ShowPercent(std::int64_t percent) {
    OnUiThread([this, percent] { bar_->SetPercent(percent); });
}

void ProgressStrip::ClearPercent() {
    OnUiThread([this] { bar_->ClearText(); });
}

void ProgressStrip::RestoreMainWindow() {
    OnUiThread([this] {
        hide();
        emit Restored();
    });
}

void ProgressStrip::EndSynchronization(const SyncReport& report) {
    // Still on the synchronisation's thread, before the list is filled again: what the user's own
    // changes moved is not shown as new, nor told as news.
    MarkOwnChangesSeen(report);
    // The lambda captures report by reference. The blocking wait keeps the caller's report alive
    // until Ended has been emitted.
    OnUiThread([this, &report] { emit Ended(report); }, true);
}

void ProgressStrip::ReloadTicketList() {
    // Queued without waiting, so the calling thread continues before the reload runs.
    OnUiThread([this] { emit ReloadRequested(); });
}

}  // namespace DorvexMobile
