/*
 * Answers the engine's message boxes on the command line. ShowMessage renders title and text with
 * BoxText: OK boxes with the Information icon become notes, other OK boxes are stored in problems_
 * under mutex_, and boxes with a choice go through Decide, which uses the --yes/--no answer, the
 * terminal, or a default of No or Cancel. TakeUnsaid hands out the problems stored since its last
 * call. AskDestructive skips Decide so that --yes cannot answer it.
 */
#include "cli/TerminalHost.h"

#include <cctype>
#include <string>

#include "cli/Text.h"

namespace dvx::cli {
namespace {

// Lower-cases the first non-blank character; an empty or blank answer gives '\0', which every
// caller treats as No or Cancel.
char FirstLetter(const std::string& answer) {
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c))) return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return '\0';
}

const char* AnswerName(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Yes: return "Yes";
        case MessageAnswer::No: return "No";
        case MessageAnswer::Retry: return "Retry";
        case MessageAnswer::Cancel: return "Cancel";
        // Any other answer, Ok included, is named "OK".
        default: return "OK";
    }
}

}  // namespace

// Only blank lines before the first text are skipped; later ones stay. Example: "\r\n
// \r\nHi\r\nthere" gives "Hi\nthere". Because the loop runs while start <= size, a text ending in
// "\n" keeps a final empty line, and an empty text gives "".
std::string BoxText(const String& text, std::size_t lineCharacters) {
    const std::string s = text.ToUtf8();
    std::string out;
    std::size_t start = 0;
    bool leading = true;
    while (start <= s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        std::string_view line(s.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (leading && line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (!leading) out += '\n';
        leading = false;
        out += CutLongLine(line, lineCharacters);
    }
    return out;
}

TerminalHost::TerminalHost(Terminal& terminal, std::optional<bool> answer, bool verbose)
    : terminal_(terminal), answer_(answer), verbose_(verbose) {}

void TerminalHost::Show(const std::string& line, bool important) {
    // Message is never silenced; Note is silenced by --quiet.
    if (important) terminal_.Message(line);
    else terminal_.Note(line);
}

std::vector<std::string> TerminalHost::TakeUnsaid() {
    std::lock_guard lock(mutex_);
    // said_ counts the problems already handed out; both it and problems_ change under mutex_
    // because boxes can come from several threads.
    std::vector<std::string> unsaid(problems_.begin() + static_cast<std::ptrdiff_t>(said_), problems_.end());
    said_ = problems_.size();
    return unsaid;
}

MessageAnswer TerminalHost::ShowMessage(const String& title, const String& text, MessageButtons buttons,
                                        MessageIcon icon) {
    const std::string shown = BoxText(text);
    // Counts boxes whose title is exactly "Error", whatever their buttons or icon.
    if (title == u"Error") ++errors_;
    const std::string line = BoxText(title) + ": " + shown;
    if (buttons == MessageButtons::Ok) {
        if (icon == MessageIcon::Information) {
            Show(line, false);
            return MessageAnswer::Ok;
        }
        {
            std::lock_guard lock(mutex_);
            // Every OK box without the Information icon is kept as a problem and printed, as
            // important, only with verbose.
            problems_.push_back(shown);
        }
        if (verbose_) Show(line, true);
        return MessageAnswer::Ok;
    }
    // A box that will be asked at the terminal is shown as important, so --quiet cannot hide a
    // question the user must answer.
    const bool asks = !answer_ && terminal_.InIsTerminal();
    Show(line, asks);
    const MessageAnswer answer = Decide(buttons);
    if (!asks) {
        // Explains the automatic answer; as a Note it is silenced by --quiet.
        const char* why = answer_ ? (*answer_ ? "by --yes" : "by --no") : "as there is no terminal to ask";
        Show(std::string("(answered ") + AnswerName(answer) + " " + why + ")", false);
    }
    return answer;
}

MessageAnswer TerminalHost::AskDestructive(const String& title, const String& text) {
    terminal_.Message(BoxText(title) + ": " + BoxText(text));
    // answer_ == false holds only for --no, so --yes never skips the question; without a terminal
    // the answer is always No.
    if (answer_ == false || !terminal_.InIsTerminal()) {
        terminal_.Message("(answered No: this question is only answered at a terminal, never by --yes)");
        return MessageAnswer::No;
    }
    const auto reply = terminal_.Ask("[y/N] ");
    // Only a reply starting with y or Y gives Yes; end of input, blank or anything else gives No.
    return reply && FirstLetter(*reply) == 'y' ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer TerminalHost::Decide(MessageButtons buttons) {
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    const bool yesNo = buttons == MessageButtons::YesNo;
    if (answer_) {
        if (yesNo) return *answer_ ? MessageAnswer::Yes : MessageAnswer::No;
        // Any button set other than Ok and YesNo is treated as Retry/Cancel. retries_ counts
        // across all boxes for the host's life: under --yes the first three such boxes get Retry
        // and the fourth gets Cancel. Under --no the count is never raised.
        if (*answer_ && ++retries_ <= kAutomaticRetries) return MessageAnswer::Retry;
        return MessageAnswer::Cancel;
    }
    // With no terminal and no answer given, the safe default is No or Cancel.
    if (!terminal_.InIsTerminal()) return yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const auto reply = terminal_.Ask(yesNo ? "[y/N] " : "[r]etry or [C]ancel? ");
    const char letter = reply ? FirstLetter(*reply) : '\0';
    if (yesNo) return letter == 'y' ? MessageAnswer::Yes : MessageAnswer::No;
    // Only a reply starting with r or R retries; anything else, blank included, cancels.
    return letter == 'r' ? MessageAnswer::Retry : MessageAnswer::Cancel;
}

void TerminalHost::PostToMainWindow(int userMessage) {
    // The main window's message 1 opens the settings; here the settings are a command.
    if (userMessage == kUserMessageOpenSettings) {
        terminal_.Message("Choose a database with: dorvex config set db PATH");
    }
}

}  // namespace dvx::cli
