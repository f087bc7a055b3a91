#include "widgets/ScreenFit.h"

#include <algorithm>

namespace DorvexMobile {
namespace {

// Moves the rectangle the least needed to lie within the room, cutting it first where it is larger.
QRect Within(QRect rect, const QRect& room) {
    rect.setWidth(std::min(rect.width(), room.width()));
    rect.setHeight(std::min(rect.height(), room.height()));
    rect.moveLeft(std::clamp(rect.left(), room.left(), room.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), room.top(), room.bottom() + 1 - rect.height()));
    return rect;
}

}  // namespace

ScreenPlacement FitToScreen(const QRect& available, const QMargins& frame,
                            const dvx::Settings::WindowPlacement* stored) {
    const QRect room = available.marginsRemoved(frame);
    ScreenPlacement placement;
    if (stored) {
        placement.client = Within(QRect(stored->x, stored->y, stored->width, stored->height), room);
        placement.maximised = stored->maximised;
        return placement;
    }
    // Maximised where the handheld size does not fit; the normal size under it fits all the same,
    // for when the user restores the window.
    placement.maximised = room.width() < kHandheldSize.width() || room.height() < kHandheldSize.height();
    placement.client = QRect(QPoint(0, 0), kHandheldSize.boundedTo(room.size()));
    placement.client.moveCenter(room.center());
    return placement;
}

QRect FitOverWindow(const QRect& window, const QRect& available, const QMargins& frame) {
    return Within(window, available.marginsRemoved(frame));
}

}  // namespace DorvexMobile
