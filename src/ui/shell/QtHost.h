#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/Host.h"

namespace DorvexMobile {

// The Host of the Qt program. Boxes are shown on the user-interface thread whichever thread
// asks; a worker waits there for the answer. The wait cursor nests.
class QtHost : public QObject, public dvx::Host {
    Q_OBJECT
public:
    explicit QtHost(QObject* parent = nullptr);

    // The main window: owner of boxes when no other window is active, receiver of user messages.
    void SetMainWindow(QWidget* window);

    dvx::MessageAnswer ShowMessage(const dvx::String& title, const dvx::String& text,
                                   dvx::MessageButtons buttons, dvx::MessageIcon icon) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void PostToMainWindow(int userMessage) override;

private:
    dvx::MessageAnswer Present(const QString& title, const QString& text, dvx::MessageButtons buttons,
                               dvx::MessageIcon icon);
    void ChangeCursor(bool on);

    QPointer<QWidget> mainWindow_;
};

}  // namespace DorvexMobile
