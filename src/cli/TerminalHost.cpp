#include "cli/TerminalHost.h"

#include <cctype>
#include <string>

namespace dvx::cli {
namespace {

// Boxes use "\r\n" where a terminal wants "\n".
std::string ForTerminal(const String& text) {
    std::string s = text.ToUtf8();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

char FirstLetter(const std::string& answer) {
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c))) return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return '\0';
}

}  // namespace

TerminalHost::TerminalHost(Terminal& terminal, std::optional<bool> answer)
    : terminal_(terminal), answer_(answer) {}

MessageAnswer TerminalHost::ShowMessage(const String& title, const String& text, MessageButtons buttons,
                                        MessageIcon) {
    if (title == u"Error") ++errors_;
    terminal_.Message(ForTerminal(title) + ": " + ForTerminal(text));
    return Decide(buttons);
}

MessageAnswer TerminalHost::AskDestructive(const String& title, const String& text) {
    terminal_.Message(ForTerminal(title) + ": " + ForTerminal(text));
    if (answer_ == false || !terminal_.InIsTerminal()) {
        terminal_.Message("(answered No: this question is only answered at a terminal, never by --yes)");
        return MessageAnswer::No;
    }
    const auto reply = terminal_.Ask("[y/N] ");
    return reply && FirstLetter(*reply) == 'y' ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer TerminalHost::Decide(MessageButtons buttons) {
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    const bool yesNo = buttons == MessageButtons::YesNo;
    if (answer_) {
        if (yesNo) return *answer_ ? MessageAnswer::Yes : MessageAnswer::No;
        if (*answer_ && ++retries_ <= kAutomaticRetries) return MessageAnswer::Retry;
        return MessageAnswer::Cancel;
    }
    if (!terminal_.InIsTerminal()) return yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const auto reply = terminal_.Ask(yesNo ? "[y/N] " : "[r]etry or [C]ancel? ");
    const char letter = reply ? FirstLetter(*reply) : '\0';
    if (yesNo) return letter == 'y' ? MessageAnswer::Yes : MessageAnswer::No;
    return letter == 'r' ? MessageAnswer::Retry : MessageAnswer::Cancel;
}

void TerminalHost::PostToMainWindow(int userMessage) {
    // The main window's message 1 opens the settings; here the settings are a command.
    if (userMessage == kUserMessageOpenSettings) {
        terminal_.Message("Choose a database with: dorvex config set db PATH");
    }
}

}  // namespace dvx::cli
