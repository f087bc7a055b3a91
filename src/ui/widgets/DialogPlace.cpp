/*
 * Places a dialog over its owner's window at that window's size, inside the screen's available
 * area, using the owner window's frame as a guess for the dialog's own. A FrameRefit parented to
 * the dialog fits it once more after the desktop has given it a real frame, then stops watching.
 * FitMenuToWidth walks a menu tree and hides shortcuts in each menu wider than the given width.
 */
#include "widgets/DialogPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "widgets/ScreenFit.h"

namespace DorvexMobile {
namespace {

// Frame thickness on each side, as the gap between the outer frame geometry and the client
// geometry; Refit reads all-zero margins as "no frame yet".
QMargins FrameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry(), client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The desktop draws a window's frame only once it is shown; then the dialog is fitted once more.
class FrameRefit final : public QObject {
public:
    FrameRefit(QWidget& dialog, const QRect& available) : QObject(&dialog), dialog_(dialog), available_(available) {
        dialog_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Deferred by a zero timer so the refit runs after the event is handled; several queued
        // calls do no harm because Refit acts only once.
        if (watched == &dialog_ && dialog_.isVisible() &&
            (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
            QTimer::singleShot(0, this, [this] { Refit(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void Refit() {
        const QMargins frame = FrameOf(dialog_);
        // While the frame is still unknown this waits for later events; a maximized dialog is left
        // where the desktop put it.
        if (done_ || frame.isNull() || dialog_.isMaximized()) return;
        done_ = true;
        dialog_.removeEventFilter(this);
        // Only a frame that reaches past the available area is moved; one that fits stays where it
        // is.
        if (!available_.contains(dialog_.frameGeometry()))
            dialog_.setGeometry(FitOverWindow(dialog_.geometry(), available_, frame));
    }

    QWidget& dialog_;
    QRect available_;
    bool done_ = false;
};

}  // namespace

void PlaceOverOwner(QWidget& dialog, const QWidget* owner) {
    const QWidget* window = owner ? owner->window() : nullptr;
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kHandheldSize);
    QRect place = window ? window->geometry() : QRect(QPoint(0, 0), kHandheldSize);
    // Without an owner, the handheld-sized rectangle is centred in the available area; with no
    // screen at all, that area is itself the handheld rectangle at the origin.
    if (!window) place.moveCenter(available.center());
    // Until the dialog is shown its own frame is unknown; the window's stands for it.
    dialog.setGeometry(FitOverWindow(place, available, window ? FrameOf(*window) : QMargins()));
    new FrameRefit(dialog, available);  // a child of the dialog
}

void FitMenuToWidth(QMenu& menu, int width) {
    // Measured once per menu, before any shortcut is hidden; each submenu is judged by its own
    // width.
    const bool roomy = menu.sizeHint().width() <= width;
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) FitMenuToWidth(*sub, width);
        else if (!roomy) action->setShortcutVisibleInContextMenu(false);
    }
}

}  // namespace DorvexMobile
