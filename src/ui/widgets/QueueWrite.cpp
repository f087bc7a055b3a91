/*
 * Runs a queued database write on a detached worker thread while the GUI thread keeps the window
 * painting but swallows its input and refuses to close it. A PendingWrite made on the GUI thread
 * counts itself in running, shows the wait cursor and filters every application event until the
 * worker posts OnFinished to it; before that the worker may post OnWaiting, which lays a centred
 * notice over the window. OnFinished undoes all of this, runs done only while the window still
 * exists, and deletes the object later. WriteOutcome turns a database's refusal into the text of
 * the error box.
 */
#include "widgets/QueueWrite.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "core/Host.h"

namespace DorvexMobile {
namespace {

// Raised in PendingWrite's constructor and lowered in OnFinished, so it counts answers not yet
// handed on.
std::atomic<int> running{0};

// Input events; any of them aimed at the busy window is swallowed by the filter.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Gesture: return true;
        default: return false;
    }
}

// One change on its way, on the GUI thread. It owns itself: it lives until the worker's answer has
// been handed on, so the worker can always post to it, and then deletes itself.
class PendingWrite : public QObject {
public:
    PendingWrite(QWidget* window, dvx::Host& host, std::function<void(bool)> done)
        : window_(window ? window->window() : nullptr), host_(host), done_(std::move(done)) {
        ++running;
        host_.BeginWaitCursor();
        // A filter on the application sees events for every object, so input to any child of the
        // window is caught.
        qApp->installEventFilter(this);
    }

    // The worker has met a synchronisation writing the tickets.
    void OnWaiting() {
        // A second wait adds nothing once the notice is up; without a window there is nothing to
        // cover.
        if (!window_ || notice_) return;
        // Parented to the window, so it is drawn over it; notice_ is a QPointer and reads null
        // once the window has deleted it.
        notice_ = new QLabel(QString::fromUtf16(kWaitingForSyncText), window_);
        notice_->setObjectName(QStringLiteral("WaitingNotice"));
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setWordWrap(true);
        notice_->setMargin(12);
        notice_->setFrameShape(QFrame::Box);
        notice_->setAutoFillBackground(true);
        PlaceNotice();
        notice_->show();
        notice_->raise();
    }

    void OnFinished(bool opened) {
        // Input flows again before done runs.
        qApp->removeEventFilter(this);
        delete notice_;
        host_.EndWaitCursor();
        // With the window gone the change is still written, but nobody is told.
        if (window_) done_(opened);
        --running;
        // Not deleted at once, because this call runs inside a queued invocation on this object.
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!window_) return false;
        // The window stays open while what it shows is being written.
        if (event->type() == QEvent::Close && watched == window_) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::Resize && watched == window_) PlaceNotice();
        // Only input to this window is swallowed; other windows keep working.
        return IsInput(event->type()) && Inside(watched);
    }

private:
    bool Inside(QObject* watched) const {
        // The nearest widget on the parent chain decides; an object with none counts as outside.
        for (QObject* o = watched; o; o = o->parent()) {
            if (o->isWidgetType()) return static_cast<QWidget*>(o)->window() == window_;
        }
        return false;
    }

    void PlaceNotice() {
        if (!notice_ || !window_) return;
        // Example: a 480×800 window and a notice needing 100 px give a 460-wide notice at x 10, y
        // (800 - 100) / 2 = 350.
        const int width = std::max(1, window_->width() - 20);
        const int height = std::min(window_->height(), notice_->heightForWidth(width));
        notice_->setGeometry(10, (window_->height() - height) / 2, width, height);
    }

    QPointer<QWidget> window_;
    dvx::Host& host_;
    std::function<void(bool)> done_;
    QPointer<QLabel> notice_;
};

}  // namespace

WriteOutcome WriteOutcome::Of(const QueueDatabase& database, bool written) {
    // A write that was made reports no refusing process.
    return WriteOutcome{written, written ? 0 : database.RefusedBy()};
}

void WriteOutcome::ShowFailure(dvx::Host& host, const char16_t* failure) const {
    // A known refusing process outranks the generic failure text.
    dvx::ShowError(host, refusedBy != 0 ? BeingSentText(refusedBy) : dvx::String(failure));
}

int QueueWrite::Running() { return running.load(); }

void QueueWrite::Run(QWidget* window, dvx::Host& host, std::function<void(QueueDatabase&)> write,
                     std::function<void(bool opened)> done) {
    // Made before the thread starts, so the worker always has a live object to post to.
    auto* pending = new PendingWrite(window, host, std::move(done));
    try {
        std::thread([pending, &host, write = std::move(write)] {
            bool opened = false;
            {
                // Scoped so the connection is closed before the answer is posted.
                QueueDatabase database;
                database.OnWaitForSync([pending] {
                    // Runs on the worker; the queued call moves OnWaiting to the GUI thread.
                    QMetaObject::invokeMethod(pending, [pending] { pending->OnWaiting(); }, Qt::QueuedConnection);
                });
                try {
                    opened = database.Open(host);
                    // Not opened means done later gets no result.
                    if (opened) write(database);
                } catch (...) {
                    // the result stays a failed write's
                }
            }
            // Queued, so OnFinished runs on the GUI thread that owns pending.
            QMetaObject::invokeMethod(pending, [pending, opened] { pending->OnFinished(opened); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: nothing was written, which the window reports as a failed write.
        QMetaObject::invokeMethod(pending, [pending] { pending->OnFinished(true); }, Qt::QueuedConnection);
    }
}

}  // namespace DorvexMobile
