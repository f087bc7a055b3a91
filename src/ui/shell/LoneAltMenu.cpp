/*
 * Installs an event filter on the whole application that watches key and mouse presses aimed at
 * the window or its descendants. It opens the menu when Alt is released right after being pressed
 * alone.
 */
#include "shell/LoneAltMenu.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace DorvexMobile {

LoneAltMenu::LoneAltMenu(QWidget& window, std::function<void()> openMenu)
    : QObject(&window), window_(window), openMenu_(std::move(openMenu)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool LoneAltMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != &window_ && !window_.isAncestorOf(widget))) return QObject::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
        altAlone_ = false;
    } else {
        // A key event reaches each parent in turn; the first delivery decides.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
        if (type == QEvent::KeyPress) {
            // Any key press resets the flag, so another key between Alt's press and release
            // cancels the menu. Alt held together with Ctrl or Shift never sets the flag.
            altAlone_ = alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        } else if (alt && altAlone_) {
            altAlone_ = false;
            // Opening is deferred to the event loop, so the menu's own loop does not run inside
            // this filter.
            QTimer::singleShot(0, this, openMenu_);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace DorvexMobile
