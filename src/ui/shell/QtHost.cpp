/*
 * Implements the Host interface on Qt: message boxes, a nesting wait cursor, and user messages
 * posted to the main window. Each call made from a thread other than this object's is forwarded to
 * this object's thread. ShowMessage blocks the calling worker until the box is answered, while the
 * cursor calls are queued and return at once. Present builds and runs the box, then turns the
 * clicked button, or a close without one, into a MessageAnswer. mainWindow_ is a QPointer, so it
 * reads null once that window is destroyed.
 */
#include "shell/QtHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "widgets/Text.h"
#include "shell/UserMessage.h"

namespace DorvexMobile {

QtHost::QtHost(QObject* parent) : QObject(parent) {}

void QtHost::SetMainWindow(QWidget* window) { mainWindow_ = window; }

dvx::MessageAnswer QtHost::ShowMessage(const dvx::String& title, const dvx::String& text,
                                       dvx::MessageButtons buttons, dvx::MessageIcon icon) {
    const QString qtitle = ToQString(title);
    const QString qtext = ToQString(text);
    // On the host's own thread the box runs directly, because a blocking queued call to one's own
    // thread would deadlock.
    if (QThread::currentThread() == thread()) return Present(qtitle, qtext, buttons, icon);
    // Cancel is returned if the queued lambda never runs; capturing by reference works because
    // this thread stays blocked until the lambda has finished.
    dvx::MessageAnswer answer = dvx::MessageAnswer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = Present(qtitle, qtext, buttons, icon); }, Qt::BlockingQueuedConnection);
    return answer;
}

dvx::MessageAnswer QtHost::Present(const QString& title, const QString& text, dvx::MessageButtons buttons,
                                   dvx::MessageIcon icon) {
    // The box is parented to whichever window is active, else to the main window; if both are null
    // it has no owner.
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = mainWindow_;
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    // Plain text, so any markup inside ticket or server messages is shown literally.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
        case dvx::MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case dvx::MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case dvx::MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case dvx::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        case dvx::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
        case dvx::MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case dvx::MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Esc or the close button then reads as No.
            box.setEscapeButton(QMessageBox::No);
            break;
        case dvx::MessageButtons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
    }
    // A wait cursor left on by the asker must not hide the arrow the user needs to answer.
    const bool hadCursor = QApplication::overrideCursor() != nullptr;
    // Pushes an arrow on top of the override stack only when one exists, and the matching restore
    // pops just that arrow, leaving the asker's wait cursor in place.
    if (hadCursor) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int chosen = box.exec();
    if (hadCursor) QApplication::restoreOverrideCursor();
    // Cancel and any other result fall through to the per-kind default below.
    switch (chosen) {
        case QMessageBox::Ok: return dvx::MessageAnswer::Ok;
        case QMessageBox::Yes: return dvx::MessageAnswer::Yes;
        case QMessageBox::No: return dvx::MessageAnswer::No;
        case QMessageBox::Retry: return dvx::MessageAnswer::Retry;
        default: break;
    }
    // Closed without a button: the safe answer for the kind of box.
    switch (buttons) {
        case dvx::MessageButtons::Ok: return dvx::MessageAnswer::Ok;
        case dvx::MessageButtons::YesNo: return dvx::MessageAnswer::No;
        case dvx::MessageButtons::RetryCancel: return dvx::MessageAnswer::Cancel;
    }
    // Reached only for a buttons value outside the three handled kinds.
    return dvx::MessageAnswer::Cancel;
}

// Each call with on pushes one wait cursor, and each call without pops one while any remains, so
// nested Begin/End pairs balance and an extra End does nothing.
void QtHost::ChangeCursor(bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtHost::BeginWaitCursor() {
    // From another thread the change is queued and the caller does not wait for it.
    if (QThread::currentThread() == thread()) ChangeCursor(true);
    else QMetaObject::invokeMethod(this, [this] { ChangeCursor(true); }, Qt::QueuedConnection);
}

void QtHost::EndWaitCursor() {
    if (QThread::currentThread() == thread()) ChangeCursor(false);
    else QMetaObject::invokeMethod(this, [this] { ChangeCursor(false); }, Qt::QueuedConnection);
}

void QtHost::PostToMainWindow(int userMessage) {
    // postEvent takes ownership of the event; nothing is posted before SetMainWindow or after that
    // window is destroyed.
    if (mainWindow_) QCoreApplication::postEvent(mainWindow_, new UserMessageEvent(userMessage));
}

}  // namespace DorvexMobile
