#pragma once
#include "core/String.h"

namespace dvx {

// User message that asks the main window to open the settings.
inline constexpr int kUserMessageOpenSettings = 1;

enum class MessageButtons { Ok, YesNo, RetryCancel };
enum class MessageIcon { None, Error, Exclamation, Question, Information };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// Everything the engine asks of the front end: message boxes (from any thread), the wait cursor,
// and messages to the main window. The Qt shell implements it; tests use a scripted host.
class Host {
public:
    virtual ~Host() = default;

    // Shows a box and returns the user's answer. May be called from worker threads; the
    // implementation marshals to its user-interface thread and waits.
    virtual MessageAnswer ShowMessage(const String& title, const String& text, MessageButtons buttons,
                                      MessageIcon icon) = 0;
    // A Yes/No question whose Yes destroys data the user cannot get back (overwriting a
    // database with its unsent changes). Shown as any question; a front end that answers
    // questions on the user's behalf (dorvex --yes) must leave this one to the user.
    virtual MessageAnswer AskDestructive(const String& title, const String& text) {
        return ShowMessage(title, text, MessageButtons::YesNo, MessageIcon::Question);
    }
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Posts a user message to the main window (kUserMessageOpenSettings opens the settings).
    virtual void PostToMainWindow(int userMessage) = 0;
};

// The four box conventions every part of the system uses.
inline void ShowError(Host& host, const String& text) {
    host.ShowMessage(u"Error", text, MessageButtons::Ok, MessageIcon::Error);
}
inline void ShowAlert(Host& host, const String& text) {
    host.ShowMessage(u"Alert", text, MessageButtons::Ok, MessageIcon::Exclamation);
}
inline bool AskQuestion(Host& host, const String& text) {
    return host.ShowMessage(u"Question", text, MessageButtons::YesNo, MessageIcon::Question) ==
           MessageAnswer::Yes;
}
inline void ShowInformation(Host& host, const String& text) {
    host.ShowMessage(u"Information", text, MessageButtons::Ok, MessageIcon::Information);
}

// A host that shows nothing and answers every question No: for tools without a user.
class SilentHost final : public Host {
public:
    MessageAnswer ShowMessage(const String&, const String&, MessageButtons buttons, MessageIcon) override {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok
               : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                  : MessageAnswer::Cancel;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void PostToMainWindow(int) override {}
};

}  // namespace dvx
