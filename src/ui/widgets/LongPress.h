#pragma once
#include <QGestureEvent>
#include <QPoint>
#include <optional>

namespace DorvexMobile {

// Where, on the screen, a press-and-hold ended, when the event to a viewport that grabbed the
// gesture is that end; the gesture then opens a menu as a right click does.
inline std::optional<QPoint> LongPressEnd(QEvent* event) {
    if (event->type() != QEvent::Gesture) return std::nullopt;
    auto* hold = static_cast<QTapAndHoldGesture*>(static_cast<QGestureEvent*>(event)->gesture(Qt::TapAndHoldGesture));
    if (!hold || hold->state() != Qt::GestureFinished) return std::nullopt;
    return hold->position().toPoint();
}

}  // namespace DorvexMobile
