#pragma once
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dvx::cli {

// The streams of the command line and what is known about them. Lines on standard error come
// from several threads (boxes from the sync's workers, progress); they are written under one
// lock so that a box never lands in the middle of a progress line.
class Terminal {
public:
    // canRedraw: standard error is a terminal that understands redrawing a line in place.
    Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool inIsTerminal, bool outIsTerminal,
             bool errIsTerminal, bool canRedraw);
    Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool inIsTerminal, bool outIsTerminal,
             bool errIsTerminal)
        : Terminal(in, out, err, inIsTerminal, outIsTerminal, errIsTerminal, errIsTerminal) {}
    // The process's own standard streams; TERM=dumb (or none) draws nothing in place.
    static Terminal& Standard();

    std::ostream& Out() { return out_; }
    // Sends what was written to standard output on its way now. The first failure's reason
    // (errno) is kept for the command's last line, whatever later calls do to errno.
    bool FlushOut();
    // That reason; 0 when no flush failed or the failure gave none.
    int OutError() const { return outError_; }
    std::istream& In() { return in_; }
    bool OutIsTerminal() const { return outIsTerminal_; }
    bool InIsTerminal() const { return inIsTerminal_; }
    bool ErrIsTerminal() const { return errIsTerminal_; }
    bool CanRedraw() const { return canRedraw_; }

    // --quiet: Note() prints nothing; errors (Message) still do.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    bool Quiet() const { return quiet_; }

    // One line on standard error, after clearing a progress line drawn in place.
    void Message(const std::string& line);
    // A line that tells what happened without being an error; silenced by --quiet.
    void Note(const std::string& line);
    // A progress line: redrawn in place where the terminal can, one line per call otherwise.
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
    bool inIsTerminal_, outIsTerminal_, errIsTerminal_, canRedraw_;
    bool quiet_ = false;
    bool outFailed_ = false;
    int outError_ = 0;
    std::mutex mutex_;
    std::string progress_;  // the line last drawn
    bool progressShown_ = false;
};

// A text as one cell of a listing: tabs and line breaks become blanks, so that a script reading
// the listing line by line and cell by cell is not misled by a ticket's subject or a change's text.
std::string ListingCell(std::string text);
// The same cell appended to out, for a listing built row by row without a copy per cell.
void AppendListingCell(std::string& out, std::string_view text);

}  // namespace dvx::cli
