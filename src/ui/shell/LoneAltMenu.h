#pragma once
#include <QObject>
#include <functional>

class QWidget;

namespace DorvexMobile {

// A lone Alt, pressed and released with no other key or click between, opens the window's menu
// wherever the focus is in that window. Watches the whole program's input; a child of the window.
class LoneAltMenu : public QObject {
    Q_OBJECT
public:
    LoneAltMenu(QWidget& window, std::function<void()> openMenu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void()> openMenu_;
    bool altAlone_ = false;  // Alt went down without another key: its release opens the menu
};

}  // namespace DorvexMobile
