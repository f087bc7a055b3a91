#pragma once
#include <QEvent>

#include "core/Host.h"

namespace DorvexMobile {

// A numbered user message posted to a window (1 asks the main window to open the settings).
class UserMessageEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    explicit UserMessageEvent(int number) : QEvent(EventType()), number_(number) {}
    int Number() const { return number_; }

private:
    int number_;
};

}  // namespace DorvexMobile
