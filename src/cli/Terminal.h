#pragma once
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace dvx::cli {

// The streams of the command line and what is known about them. Lines on standard error come
// from several threads (boxes from the sync's workers, progress); they are written under one
// lock so that a box never lands in the middle of a progress line.
class Terminal {
public:
    Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool inIsTerminal,
             bool outIsTerminal, bool errIsTerminal);
    // The process's own standard streams.
    static Terminal& Standard();

    std::ostream& Out() { return out_; }
    bool OutIsTerminal() const { return outIsTerminal_; }
    bool InIsTerminal() const { return inIsTerminal_; }

    // One line on standard error, after clearing a progress line drawn in place.
    void Message(const std::string& line);
    // A progress line: redrawn in place on a terminal, one line per change otherwise.
    void Progress(const std::string& line);
    // Ends a progress line drawn in place, so that what follows starts on a new line.
    void EndProgress();

    // Asks on the terminal; the prompt goes to standard error. Nothing when input has ended.
    std::optional<std::string> Ask(const std::string& prompt);
    // One line of standard input, without echo when it is a terminal.
    std::optional<std::string> ReadSecret(const std::string& prompt);

private:
    void ClearProgressLocked();

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    bool inIsTerminal_, outIsTerminal_, errIsTerminal_;
    std::mutex mutex_;
    std::string progress_;  // the line last drawn
    bool progressShown_ = false;
};

// A text as one cell of a listing: tabs and line breaks become blanks, so that a script reading
// the listing line by line and cell by cell is not misled by a ticket's subject or a change's text.
std::string ListingCell(std::string text);

}  // namespace dvx::cli
