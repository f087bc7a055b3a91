#pragma once
#include <deque>
#include <mutex>
#include <vector>

#include "core/Host.h"

namespace dvx::test {

// A Host for tests: records every box and answers from a queue. When the queue is empty a box
// is answered with its default (OK, No or Cancel), so a test never waits on a user.
class ScriptedHost final : public Host {
public:
    struct Box {
        String title;
        String text;
        MessageButtons buttons;
        MessageIcon icon;
    };

    void QueueAnswer(MessageAnswer answer);

    MessageAnswer ShowMessage(const String& title, const String& text, MessageButtons buttons,
                              MessageIcon icon) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void PostToMainWindow(int userMessage) override;

    std::vector<Box> Boxes() const;
    std::vector<int> PostedMessages() const;
    int WaitCursorDepth() const;
    int WaitCursorShown() const;  // how many times the cursor was turned on

private:
    mutable std::mutex mutex_;
    std::deque<MessageAnswer> answers_;
    std::vector<Box> boxes_;
    std::vector<int> posted_;
    int cursorDepth_ = 0;
    int cursorShown_ = 0;
};

}  // namespace dvx::test
