/*
 * Places the main window within a screen's available area, starting from the placement kept in the
 * settings and fitting it with FitToScreen and the window's frame margins. PlaceOnScreen or
 * PlaceOnItsScreen must run before ShowPlaced, since they record whether to show maximised. The
 * constructor installs an event filter on the window, so a move or resize while it is visible
 * schedules RefitWithFrame, which refits the window at most once when a frame drawn after showing
 * pushes it past the screen. Placement and Save read the normal geometry and maximised state back
 * for the settings.
 */
#include "shell/WindowPlacer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "widgets/ScreenFit.h"

namespace DorvexMobile {

// Parented to the window, so it is destroyed with it; the filter sees the window's move and resize
// events.
WindowPlacer::WindowPlacer(QWidget& window) : QObject(&window), window_(window) { window_.installEventFilter(this); }

void WindowPlacer::PlaceOnScreen(const QRect& available) {
    dvx::Settings::WindowPlacement stored;
    const bool known = dvx::Settings::ReadWindowPlacement(stored);
    // The stored placement is passed only when it could be read; otherwise FitToScreen gets a null
    // pointer.
    const ScreenPlacement placement = FitToScreen(available, FrameMargins(), known ? &stored : nullptr);
    window_.setGeometry(placement.client);
    // Kept for ShowPlaced, which runs later.
    placedMaximised_ = placement.maximised;
}

void WindowPlacer::PlaceOnItsScreen() {
    dvx::Settings::WindowPlacement stored;
    const QScreen* screen = nullptr;
    if (dvx::Settings::ReadWindowPlacement(stored))
        screen = QGuiApplication::screenAt(QRect(stored.x, stored.y, stored.width, stored.height).center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, a rectangle of kHandheldSize at the origin stands in for the
    // available area.
    PlaceOnScreen(screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kHandheldSize));
}

void WindowPlacer::ShowPlaced() {
    if (placedMaximised_) window_.showMaximized();
    else window_.showNormal();
}

QRect WindowPlacer::AvailableArea() const {
    const QScreen* screen = QGuiApplication::screenAt(window_.geometry().center());
    if (!screen) screen = window_.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kHandheldSize);
}

QMargins WindowPlacer::FrameMargins() const {
    // Each margin is the gap between the frame and the client area, e.g. frame (0,0)-(809,629) and
    // client (4,24)-(805,625) give 4, 24, 4, 4; all zero while no frame is drawn.
    const QRect frame = window_.frameGeometry(), client = window_.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        window_.isVisible())
        QTimer::singleShot(0, this, &WindowPlacer::RefitWithFrame);
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::RefitWithFrame() {
    // The desktop draws its frame only once the window is shown: a window placed without one may
    // now reach past the screen's edge.
    if (refittedWithFrame_ || window_.isMaximized() || window_.isMinimized() || FrameMargins().isNull()) return;
    // Set before the containment test, so the refit is tried only once even when the window
    // already fits.
    refittedWithFrame_ = true;
    const QRect available = AvailableArea();
    if (available.contains(window_.frameGeometry())) return;
    dvx::Settings::WindowPlacement now = Placement();
    now.maximised = false;
    window_.setGeometry(FitToScreen(available, FrameMargins(), &now).client);
}

void WindowPlacer::BringForward() {
    // Back in the state it had before it was minimised (maximised or not), within the screen.
    const Qt::WindowStates state = window_.windowState() & ~Qt::WindowMinimized;
    // Only a normal window is fitted to the screen again; a maximised or full-screen one keeps the
    // desktop's geometry.
    if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        dvx::Settings::WindowPlacement now = Placement();
        now.maximised = false;
        window_.setGeometry(FitToScreen(AvailableArea(), FrameMargins(), &now).client);
    }
    window_.setWindowState(state | Qt::WindowActive);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

dvx::Settings::WindowPlacement WindowPlacer::Placement() const {
    // While maximised or minimised, geometry() is not the normal rectangle, so normalGeometry() is
    // used; an invalid one falls back to the current geometry.
    const QRect normal = window_.isMaximized() || window_.isMinimized() ? window_.normalGeometry() : window_.geometry();
    const QRect kept = normal.isValid() ? normal : window_.geometry();
    return {kept.x(), kept.y(), kept.width(), kept.height(), window_.isMaximized()};
}

void WindowPlacer::Save() { dvx::Settings::WriteWindowPlacement(Placement()); }

}  // namespace DorvexMobile
