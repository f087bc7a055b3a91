#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

#include "core/Settings.h"

namespace DorvexMobile {

// The size the window was drawn for: a portrait handheld.
inline constexpr QSize kHandheldSize{480, 800};

struct ScreenPlacement {
    QRect client;  // the window's geometry without its frame
    bool maximised = false;
};

// Where the main window goes within a screen's available area, given the frame the desktop draws
// around it: the place the user left it (stored), moved and cut to lie within the area; without
// one, the handheld size centred, or the whole area (maximised) where the handheld size does not
// fit.
ScreenPlacement FitToScreen(const QRect& available, const QMargins& frame,
                            const dvx::Settings::WindowPlacement* stored);

// Where a window over the main window goes: the main window's place and size (window, without
// its frame), moved and cut so that it lies, with its own frame, within a screen's available area.
QRect FitOverWindow(const QRect& window, const QRect& available, const QMargins& frame);

}  // namespace DorvexMobile
