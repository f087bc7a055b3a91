#pragma once
#include <atomic>
#include <optional>

#include "cli/Terminal.h"
#include "core/Host.h"

namespace dvx::cli {

// The engine's boxes on a terminal: "Title: text" on standard error. Questions take the answer
// given on the command line (--yes or --no); without one they are asked on the terminal, and with
// no terminal to ask they are answered No (or Cancel).
class TerminalHost final : public Host {
public:
    // answer: true for --yes, false for --no, nothing to ask.
    TerminalHost(Terminal& terminal, std::optional<bool> answer);

    MessageAnswer ShowMessage(const String& title, const String& text, MessageButtons buttons,
                              MessageIcon icon) override;
    // Never answered by --yes: asked on the terminal when there is one, otherwise answered No.
    MessageAnswer AskDestructive(const String& title, const String& text) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void PostToMainWindow(int userMessage) override;

    // How many boxes were shown with the title "Error".
    int ErrorsShown() const { return errors_.load(); }

    // --yes answers a Retry/Cancel box with Retry at most this often, so that an unattended run
    // cannot retry for ever.
    static constexpr int kAutomaticRetries = 3;

private:
    MessageAnswer Decide(MessageButtons buttons);

    Terminal& terminal_;
    std::optional<bool> answer_;
    std::atomic<int> errors_{0};
    std::atomic<int> retries_{0};
};

}  // namespace dvx::cli
