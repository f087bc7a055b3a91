#pragma once
#include <QMargins>
#include <QObject>
#include <QRect>

#include "core/Settings.h"

class QWidget;

namespace DorvexMobile {

// Where the main window sits: within a screen's available area, where the user left it or fitted
// to the screen, maximised or not, and kept in the settings between starts. Once the desktop has
// drawn its frame, a window it pushes past the screen's edge is fitted again.
class WindowPlacer : public QObject {
    Q_OBJECT
public:
    // Watches the window's moves; a child of it.
    explicit WindowPlacer(QWidget& window);

    // Places the window within a screen's available area; ShowPlaced then shows it maximised or
    // not, as placed.
    void PlaceOnScreen(const QRect& available);
    // The same on the screen where the window was left, or the primary one.
    void PlaceOnItsScreen();
    void ShowPlaced();
    // A second start asked for the window: it comes back in the state it had, on the screen.
    void BringForward();
    // The normal geometry and the maximised state, as the settings keep them.
    dvx::Settings::WindowPlacement Placement() const;
    void Save();
    // The available area of the screen the window is on.
    QRect AvailableArea() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins FrameMargins() const;
    void RefitWithFrame();

    QWidget& window_;
    bool placedMaximised_ = false;
    bool refittedWithFrame_ = false;
};

}  // namespace DorvexMobile
