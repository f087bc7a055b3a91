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
// and questions answered without asking are silenced by --quiet. Error and alert boxes are kept
// as problems and printed only with --verbose: the command sums each up in one line of its own.
class TerminalHost final : public Host {
public:
    // answer: true for --yes, false for --no, nothing to ask.
    TerminalHost(Terminal& terminal, std::optional<bool> answer, bool verbose = false);

    MessageAnswer ShowMessage(const String& title, const String& text, MessageButtons buttons,
                              MessageIcon icon) override;
    // Never answered by --yes: asked on the terminal when there is one, otherwise answered No.
    MessageAnswer AskDestructive(const String& title, const String& text) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void PostToMainWindow(int userMessage) override;

    // How many boxes were shown with the title "Error".
    int ErrorsShown() const { return errors_.load(); }
    // The texts of the error and alert boxes no line has summed up yet, as --verbose prints them
    // (UTF-8, "\n" line ends), oldest first; they count as summed up from now on.
    std::vector<std::string> TakeUnsaid();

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
    const bool verbose_;
    std::atomic<int> errors_{0};
    std::atomic<int> retries_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> problems_;
    std::size_t said_ = 0;
};

// A box's text for a terminal: "\r\n" as "\n", no blank lines before the text, each line cut.
std::string BoxText(const String& text, std::size_t lineCharacters = TerminalHost::kLineCharacters);

}  // namespace dvx::cli
