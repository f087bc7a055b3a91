/*
 * Checks that QtHost shows a message box asked for on a worker thread and hands the pressed button
 * back to that thread, that a dismissed Yes/No box answers No, that wait-cursor calls from any
 * thread nest like a counter, and that posted user messages reach the main window only once one is
 * set. The worker runs under std::async while the test thread polls its future through WaitFor. A
 * box's own event loop blocks the test's code, so WhenBoxOpens installs a 5 ms timer that finds
 * the visible box from inside that loop, reads it and presses a button.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <future>

#include "UiTestSupport.h"
#include "shell/QtHost.h"
#include "shell/UserMessage.h"

namespace DorvexMobile::test {
namespace {

using dvx::MessageAnswer;
using dvx::MessageButtons;
using dvx::MessageIcon;

// Scans every top-level widget and returns the first visible QMessageBox, or null while none is
// up; hidden boxes are passed over, so polling only ever acts on a box that is actually shown.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The box runs its own event loop, so the test acts on it from a timer that fires inside it.
void WhenBoxOpens(std::function<void(QMessageBox*)> act) {
    // The timer has no parent; it deletes itself with deleteLater once it has found a box, and
    // keeps polling until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QMessageBox* box = OpenBox()) {
            // Stopping before act runs means act is called once for this request, even if further
            // ticks are queued.
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    // A 5 ms interval: fine enough that the box is found soon after it opens, and the timer keeps
    // firing inside the box's nested loop.
    timer->start(5);
}

// One parameter row: buttons and icon are what ShowMessage is asked for, press is the Qt button
// the timer clicks, shown and qtIcon are the Qt buttons and icon the box must carry, answer is
// what the worker must get back, and name becomes the case's test-name suffix.
struct BoxCase {
    const char* name;
    MessageButtons buttons;
    MessageIcon icon;
    QMessageBox::StandardButton press;
    QMessageBox::StandardButtons shown;
    QMessageBox::Icon qtIcon;
    MessageAnswer answer;
};

class QtHostBoxes : public ::testing::TestWithParam<BoxCase> {
protected:
    // Calls App() before each case, as main does before the first test, so the application object
    // exists whatever case runs.
    void SetUp() override { App(); }
};

// Asked from a worker thread, shown on the user-interface thread, answered back to the worker.
TEST_P(QtHostBoxes, WorkerThreadGetsTheAnswer) {
    const BoxCase& c = GetParam();
    QtHost host;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenBoxOpens([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        shown = box->standardButtons();
        icon = box->icon();
        box->button(c.press)->click();
    });
    // The request runs on a separate thread, so the box has to be shown on the test thread, whose
    // event loop WaitFor drives.
    auto answer = std::async(std::launch::async, [&] {
        return host.ShowMessage(u"Question", u"Keep <b>this</b>?", c.buttons, c.icon);
    });
    // The future is polled with a zero timeout, so the check never blocks the thread that must
    // show and answer the box.
    ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), c.answer);
    EXPECT_EQ(title, "Question");
    EXPECT_EQ(text, "Keep <b>this</b>?");
    // The text keeps its tags literally because the box uses plain text; "<b>this</b>" is shown as
    // written, not as bold.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(icon, c.qtIcon);
}

// Worked case "alertNo": YesNo with Exclamation must show Yes|No with the Warning icon; the timer
// clicks No, so the worker gets MessageAnswer::No.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QtHostBoxes,
    ::testing::Values(
        BoxCase{"error", MessageButtons::Ok, MessageIcon::Error, QMessageBox::Ok, QMessageBox::Ok,
                QMessageBox::Critical, MessageAnswer::Ok},
        BoxCase{"questionYes", MessageButtons::YesNo, MessageIcon::Question, QMessageBox::Yes,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, MessageAnswer::Yes},
        BoxCase{"alertNo", MessageButtons::YesNo, MessageIcon::Exclamation, QMessageBox::No,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning, MessageAnswer::No},
        BoxCase{"retry", MessageButtons::RetryCancel, MessageIcon::Exclamation, QMessageBox::Retry,
                QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Warning, MessageAnswer::Retry},
        BoxCase{"information", MessageButtons::Ok, MessageIcon::Information, QMessageBox::Ok, QMessageBox::Ok,
                QMessageBox::Information, MessageAnswer::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// The box is rejected rather than answered by a button; for a Yes/No question the worker still
// gets a definite answer, No.
TEST(QtHost, BoxClosedWithoutAButtonGivesTheSafeAnswer) {
    App();
    QtHost host;
    WhenBoxOpens([](QMessageBox* box) { box->reject(); });
    auto answer = std::async(std::launch::async, [&] {
        return host.ShowMessage(u"Question", u"Overwrite?", MessageButtons::YesNo, MessageIcon::Question);
    });
    ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), MessageAnswer::No);
}

// Begin on the test thread and Begin on a worker bring the count to two; End on a worker leaves
// one, so the cursor stays; the next End clears it; a further End leaves it cleared.
TEST(QtHost, WaitCursorNestsFromAnyThread) {
    App();
    QtHost host;
    host.BeginWaitCursor();
    std::thread([&] { host.BeginWaitCursor(); }).join();
    // The worker's Begin may take effect on the user-interface thread later, so the test waits
    // until an override cursor appears.
    ASSERT_TRUE(WaitFor([] { return QApplication::overrideCursor() != nullptr; }));
    std::thread([&] { host.EndWaitCursor(); }).join();
    // Runs pending events so any work queued by the worker's End has been applied before the
    // cursor is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    host.EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    host.EndWaitCursor();  // one too many is harmless
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Records the number carried by each UserMessageEvent it receives and returns true to mark the
// event handled; every other event goes to QWidget as usual.
class Receiver : public QWidget {
public:
    std::vector<int> messages;
    bool event(QEvent* e) override {
        if (e->type() == UserMessageEvent::EventType()) {
            messages.push_back(static_cast<UserMessageEvent*>(e)->Number());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(QtHost, UserMessagesReachTheMainWindow) {
    App();
    QtHost host;
    Receiver window;
    host.PostToMainWindow(1);  // no main window yet: dropped
    host.SetMainWindow(&window);
    // Posted from a worker thread; it reaches the window on the test thread while WaitFor runs the
    // event loop.
    std::thread([&] { host.PostToMainWindow(1); }).join();
    ASSERT_TRUE(WaitFor([&] { return !window.messages.empty(); }));
    // Exactly one message: the post made before SetMainWindow was not kept for later delivery.
    EXPECT_EQ(window.messages, std::vector<int>{1});
}

}  // namespace
}  // namespace DorvexMobile::test
