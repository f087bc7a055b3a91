#pragma once
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace DorvexMobile {

// The program's icon in the desktop's tray: the number of tickets with new activity drawn on it,
// both counts in its tooltip, and a menu with Sync and Open. The icon itself exists only while
// it is shown; the menu and the texts are kept either way.
class NewsTray : public QObject {
    Q_OBJECT
public:
    explicit NewsTray(QObject* parent = nullptr);
    ~NewsTray() override;

    void SetCounts(int fresh, int waiting);
    // Only when the desktop has a tray.
    void SetShown(bool shown);
    bool IsShown() const { return icon_ != nullptr; }

    QString ToolTip() const;
    QIcon Icon() const;
    QMenu* Menu() const { return menu_.get(); }
    QAction* SyncAction() const { return sync_; }
    QAction* OpenAction() const { return open_; }

signals:
    void SyncRequested();
    void OpenRequested();

private:
    void Update();

    std::unique_ptr<QMenu> menu_;
    QAction* sync_;
    QAction* open_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    int fresh_ = 0;
    int waiting_ = 0;
};

}  // namespace DorvexMobile
