#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/Terminal.h"
#include "core/Host.h"

namespace dvx::cli {

// The engine's boxes on a terminal: "Title: text" on standard error, each line of the text cut
// to a screen's worth. Questions take the answer given on the command line (--yes or --no);
// without one they are asked on the terminal, and with no terminal to ask they are answered No
// (or Cancel). A question answered without asking is printed with its answer. Information boxes
// and questions answered without asking are silenced by --quiet; errors and alerts never are.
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
    // The texts of the "Error" boxes shown so far, as printed (UTF-8, "\n" line ends).
    std::vector<std::string> ErrorTexts() const;

    // --yes answers a Retry/Cancel box with Retry at most this often, so that an unattended run
    // cannot retry for ever.
    static constexpr int kAutomaticRetries = 3;
    // Characters shown of one line of a box.
    static constexpr std::size_t kLineCharacters = 300;

private:
    MessageAnswer Decide(MessageButtons buttons);
    void Show(const std::string& line, bool important);

    Terminal& terminal_;
    std::optional<bool> answer_;
    std::atomic<int> errors_{0};
    std::atomic<int> retries_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> errorTexts_;
};

// A box's text for a terminal: "\r\n" as "\n", no blank lines before the text, each line cut.
std::string BoxText(const String& text, std::size_t lineCharacters = TerminalHost::kLineCharacters);

}  // namespace dvx::cli
