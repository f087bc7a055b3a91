/*
 * Implements the test host so that every call takes the one mutex, and a test can read what a
 * worker thread recorded. ShowMessage stores each box before it answers, which lets a test check a
 * question's text even when it also queued the reply.
 */
#include "ScriptedHost.h"

namespace dvx::test {

void ScriptedHost::QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

MessageAnswer ScriptedHost::ShowMessage(const String& title, const String& text, MessageButtons buttons,
                                        MessageIcon icon) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({title, text, buttons, icon});
    if (!answers_.empty()) {
        const MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    // With no queued answer, the safest button of each set is chosen: Ok for Ok, No for YesNo,
    // Cancel for RetryCancel; the final return covers any other enum value.
    switch (buttons) {
        case MessageButtons::Ok: return MessageAnswer::Ok;
        case MessageButtons::YesNo: return MessageAnswer::No;
        case MessageButtons::RetryCancel: return MessageAnswer::Cancel;
    }
    return MessageAnswer::Cancel;
}

void ScriptedHost::BeginWaitCursor() {
    std::lock_guard lock(mutex_);
    ++cursorDepth_;
    // cursorShown_ only grows, so a test can still see that the cursor was turned on after the
    // depth has come back to zero.
    ++cursorShown_;
}

void ScriptedHost::EndWaitCursor() {
    std::lock_guard lock(mutex_);
    // Not clamped: an End without a matching Begin takes the depth below zero.
    --cursorDepth_;
}

void ScriptedHost::PostToMainWindow(int userMessage) {
    std::lock_guard lock(mutex_);
    posted_.push_back(userMessage);
}

// Returned by value under the lock, so the caller holds a snapshot and no lock.
std::vector<ScriptedHost::Box> ScriptedHost::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<int> ScriptedHost::PostedMessages() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

int ScriptedHost::WaitCursorDepth() const {
    std::lock_guard lock(mutex_);
    return cursorDepth_;
}

int ScriptedHost::WaitCursorShown() const {
    std::lock_guard lock(mutex_);
    return cursorShown_;
}

}  // namespace dvx::test
