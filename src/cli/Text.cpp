/*
 * Measures and trims UTF-8 text for a terminal, checks that bytes are UTF-8 text, and escapes
 * control characters onto one line. Every walk goes through Next, which decodes one character with
 * DecodeUtf8Character and reports its byte length; the caller advances by that length.
 * DisplayWidth counts columns using two tables of inclusive code-point ranges, for zero-width and
 * two-column characters. FirstCharacters and CutLongLine count code points, not columns.
 */
#include "cli/Text.h"

#include <cstdio>

#include "core/String.h"

namespace dvx::cli {
namespace {

struct Range {
    char32_t first, last;
};

// Characters that take no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

// Characters that take two columns: East Asian wide and full-width forms, and emoji.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// Linear scan over inclusive ranges; the tables are short.
bool In(const Range* begin, const Range* end, char32_t cp) {
    for (const Range* r = begin; r != end; ++r) {
        if (cp >= r->first && cp <= r->last) return true;
    }
    return false;
}

// Walks the characters of a text; false at its end.
bool Next(std::string_view text, std::size_t& at, char32_t& cp, std::size_t& length) {
    // at is a byte offset and is not advanced here; the caller adds length.
    if (at >= text.size()) return false;
    DecodeUtf8Character(text.substr(at), true, cp, length);
    return true;
}

}  // namespace

// Characters in neither table count as one column. Example: "a日" followed by a combining acute
// accent (U+0301) gives 1 + 2 + 0 = 3.
std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0, at = 0, length = 0;
    char32_t cp = 0;
    while (Next(utf8, at, cp, length)) {
        at += length;
        if (In(std::begin(kZeroWidth), std::end(kZeroWidth), cp)) continue;
        width += In(std::begin(kWide), std::end(kWide), cp) ? 2 : 1;
    }
    return width;
}

// Counts characters rather than bytes, so the result never splits a multibyte sequence. Example:
// "héllo" with 2 gives "hé" (3 bytes) and sets cut to true.
std::string FirstCharacters(std::string_view utf8, std::size_t characters, bool& cut) {
    std::size_t at = 0, length = 0, count = 0;
    char32_t cp = 0;
    while (count < characters && Next(utf8, at, cp, length)) {
        at += length;
        ++count;
    }
    cut = at < utf8.size();
    return std::string(utf8.substr(0, at));
}

bool IsUtf8(std::string_view bytes) {
    std::size_t at = 0, length = 0;
    char32_t cp = 0;
    while (Next(bytes, at, cp, length)) {
        // The decoder reads a bad sequence as U+FFFD; a real U+FFFD is the three bytes EF BF BD.
        if (cp == 0xFFFD && bytes.substr(at, length) != "\xEF\xBF\xBD") return false;
        at += length;
    }
    return true;
}

std::string TextProblem(std::string_view bytes) {
    // NUL is checked first: it is valid UTF-8, but text full of NUL bytes is more likely UTF-16 or
    // binary. An empty result means no problem was found.
    if (bytes.find('\0') != std::string_view::npos) return "holds a NUL character (is it UTF-16 or a binary file?)";
    if (!IsUtf8(bytes)) return "is not UTF-8 text";
    return {};
}

// Backslashes are doubled so escapes read unambiguously: a typed backslash-n becomes "\\n" while a
// line break becomes "\n". Other control bytes and DEL become "\xNN", for example ESC as "\x1b".
// Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string CutLongLine(std::string_view line, std::size_t characters) {
    bool cut = false;
    std::string shown = FirstCharacters(line, characters, cut);
    if (!cut) return shown;
    // Counting resumes at the byte where the shown part ends. Example: a 305-character line with a
    // limit of 300 gives its first 300 characters and "... (5 more characters)".
    std::size_t rest = 0, at = shown.size(), length = 0;
    char32_t cp = 0;
    while (Next(line, at, cp, length)) {
        at += length;
        ++rest;
    }
    return shown + "... (" + std::to_string(rest) + " more characters)";
}

}  // namespace dvx::cli
