#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace dvx::cli {

// Texts as a terminal shows them and as a user hands them over.

// Columns the text takes on a terminal: combining marks none, wide East Asian characters and
// emoji two, everything else one.
std::size_t DisplayWidth(std::string_view utf8);

// At most `characters` characters of the text, cut between characters, never inside one (an
// emoji stays whole or goes). cut tells whether anything was left off.
std::string FirstCharacters(std::string_view utf8, std::size_t characters, bool& cut);

// True when the bytes are UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

// Why a text handed over by the user cannot be queued ("is not UTF-8 text", "holds a NUL
// character"); empty when it can. A UTF-16 file would otherwise be queued as garbage.
std::string TextProblem(std::string_view bytes);

// A value on one line: backslash, line breaks, tabs and other control characters escaped as
// \\, \n, \r, \t and \xNN.
std::string OneLine(std::string_view text);

// A long line cut to `characters` characters with a note of how much was left off, so that a
// server's answer quoted in a message does not fill the screen.
std::string CutLongLine(std::string_view line, std::size_t characters);

}  // namespace dvx::cli
