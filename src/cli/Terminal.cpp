/*
 * Wraps the process's standard streams and writes everything for standard error under one mutex,
 * so messages, prompts and a progress line redrawn in place do not interleave. The last progress
 * line is kept in progress_: Message erases it with a carriage return and erase-line, writes its
 * own line, then redraws the progress line below; EndProgress steps past it. Without redrawing,
 * each progress line is printed as a line of its own. FlushOut records only the first
 * standard-output failure and its errno; ReadSecret turns terminal echo off while reading.
 */
#include "cli/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace dvx::cli {

// canRedraw is forced false unless standard error is a terminal, so escape sequences never reach a
// redirected stream.
Terminal::Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool inIsTerminal,
                   bool outIsTerminal, bool errIsTerminal, bool canRedraw)
    : in_(in),
      out_(out),
      err_(err),
      inIsTerminal_(inIsTerminal),
      outIsTerminal_(outIsTerminal),
      errIsTerminal_(errIsTerminal),
      canRedraw_(canRedraw && errIsTerminal) {}

// The static is built on the first call only; later calls return that same object even if TERM or
// the streams have changed since.
Terminal& Terminal::Standard() {
    const char* term = std::getenv("TERM");
    const bool capable = term && *term && std::string_view(term) != "dumb";
    const bool errIsTerminal = isatty(STDERR_FILENO) == 1;
    static Terminal terminal(std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                             errIsTerminal, errIsTerminal && capable);
    return terminal;
}

// Caller must hold mutex_. "\r\x1b[K" returns to the line's start and erases it.
void Terminal::ClearProgressLocked() {
    if (progressShown_ && canRedraw_) {
        err_ << "\r\x1b[K";
        progressShown_ = false;
    }
}

void Terminal::Message(const std::string& line) {
    std::lock_guard lock(mutex_);
    ClearProgressLocked();
    err_ << line << '\n' << std::flush;
    // The remembered progress line is drawn again under the new message.
    if (canRedraw_ && !progress_.empty()) {
        err_ << progress_ << std::flush;  // the progress line stays at the bottom
        progressShown_ = true;
    }
}

void Terminal::Note(const std::string& line) {
    if (!quiet_) Message(line);
}

void Terminal::Progress(const std::string& line) {
    std::lock_guard lock(mutex_);
    // A repeated line is skipped, so without redrawing an unchanged status does not print
    // duplicate lines.
    if (line == progress_) return;
    progress_ = line;
    if (canRedraw_) {
        err_ << "\r\x1b[K" << line << std::flush;
        progressShown_ = true;
    } else {
        err_ << line << '\n' << std::flush;
    }
}

bool Terminal::FlushOut() {
    // A write that failed already left its reason; otherwise the flush may give one.
    if (out_ && !std::ferror(stdout)) errno = 0;
    out_.flush();
    const bool written = static_cast<bool>(out_) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    // Only the first failure is recorded; later failures leave outError_ as it was.
    if (!written && !outFailed_) {
        outFailed_ = true;
        outError_ = errno;
    }
    return written;
}

void Terminal::EndProgress() {
    std::lock_guard lock(mutex_);
    // A newline only if a progress line is on screen; clearing progress_ stops a later Message
    // from redrawing it.
    if (progressShown_ && canRedraw_) err_ << '\n' << std::flush;
    progressShown_ = false;
    progress_.clear();
}

std::optional<std::string> Terminal::Ask(const std::string& prompt) {
    std::lock_guard lock(mutex_);
    ClearProgressLocked();
    err_ << prompt << std::flush;
    std::string answer;
    // At end of input a newline is written so the next message does not continue the prompt's
    // line.
    if (!std::getline(in_, answer)) {
        err_ << '\n' << std::flush;
        return std::nullopt;
    }
    return answer;
}

std::optional<std::string> Terminal::ReadSecret(const std::string& prompt) {
    std::lock_guard lock(mutex_);
    termios saved{};
    // Echo is hidden only on the real std::cin and only if tcgetattr succeeds; any other stream is
    // read as is. The prompt appears only when input is a terminal, so piped input gets no prompt.
    const bool hideEcho = inIsTerminal_ && &in_ == &std::cin && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (inIsTerminal_) err_ << prompt << std::flush;
    if (hideEcho) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(in_, line));
    if (hideEcho) {
        // Echo is restored before returning; the newline stands in for the Enter key the terminal
        // did not echo.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err_ << '\n' << std::flush;
    }
    if (!read) return std::nullopt;
    // A line ending in "\r\n" loses its "\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

void BlankLineBreaks(char* begin, char* end) {
    for (char* c = begin; c != end; ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\r') *c = ' ';
    }
}

}  // namespace

// Example: "a\tb\r\nc" becomes "a b  c", the same length as the input.
std::string ListingCell(std::string text) {
    BlankLineBreaks(text.data(), text.data() + text.size());
    return text;
}

// Only the appended bytes are changed; what out already held is left untouched.
void AppendListingCell(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.append(text);
    BlankLineBreaks(out.data() + at, out.data() + out.size());
}

}  // namespace dvx::cli
