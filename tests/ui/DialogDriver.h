#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <functional>

namespace DorvexMobile::test {

// Acts on a modal dialog of type T once it is up: polls the top-level windows from the event
// loop its exec() runs, and hands the first visible one to action, which must close it. Gives up
// with a test failure after the deadline.
template <typename T>
void WhenShown(std::function<void(T&)> action, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto* timer = new QTimer;
    const auto until = std::chrono::steady_clock::now() + deadline;
    QObject::connect(timer, &QTimer::timeout, [timer, until, action = std::move(action)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(*dialog);
                return;
            }
        }
        if (std::chrono::steady_clock::now() > until) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the dialog did not open";
        }
    });
    timer->start(5);
}

}  // namespace DorvexMobile::test
