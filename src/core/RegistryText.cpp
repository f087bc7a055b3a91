/*
 * Text in the registry export style is parsed into a list of lines, each keeping its raw text.
 * Value lines under the settings key also carry a decoded name and value. Find, Set and Remove
 * work on that list, and Serialize writes the raw texts back, so every line they do not replace or
 * remove (other keys, comments, damaged values) is written back byte for byte. Set builds its new
 * raw line through FormatLine, which picks the quoted, dword or hex form that reads back as the
 * same bytes. Names and the key line are compared ignoring the case of ASCII letters only.
 */
#include "core/RegistryText.h"

#include <algorithm>
#include <cstdio>

#include "core/String.h"

namespace dvx {
namespace {

// Written only when Set finds the settings key missing: the header opens an empty file and the key
// line follows.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kKeyLine = "[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]";
// The longest value the settings hold is a path; anything this big is damage.
constexpr std::size_t kMaxValueBytes = 64 * 1024;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

template <typename Char>
bool EqualsIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) { return LowerAscii(x) == LowerAscii(y); });
}

// A trailing CR is dropped too, so files with CRLF line ends parse like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text with \\ and \" escapes from the start of s; advances s past it.
std::optional<std::string> ReadQuoted(std::string_view& s) {
    // A backslash takes the next character literally. Without a closing quote the result is empty
    // and s is left unchanged.
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (s[i] == '"') {
            s.remove_prefix(i + 1);
            return out;
        } else {
            out.push_back(s[i]);
        }
    }
    return std::nullopt;
}

// Each code unit becomes two bytes, low byte first, so "ab" gives 61 00 62 00.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t ch : text) {
        bytes.push_back(static_cast<std::uint8_t>(ch & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    return bytes;
}

// Pairs of hex digits separated by commas, so "01, ff" gives {0x01, 0xff}. An odd digit, a non-hex
// character or more than kMaxValueBytes bytes makes the whole list fail.
std::optional<std::vector<std::uint8_t>> ReadHexBytes(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    auto skipSpace = [&] {
        // Blanks, and the backslash-newline of a continued line.
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\\')) ++i;
    };
    skipSpace();
    while (i < s.size()) {
        if (i + 1 >= s.size()) return std::nullopt;
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        // The size is checked before the push, so a list stops at exactly kMaxValueBytes bytes.
        if (hi < 0 || lo < 0 || bytes.size() >= kMaxValueBytes) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 2;
        skipSpace();
        if (i < s.size()) {
            if (s[i] != ',') return std::nullopt;
            ++i;
            skipSpace();
            if (i >= s.size()) return std::nullopt;  // a trailing comma
        }
    }
    return bytes;
}

// The form is chosen by the first characters of the data: a quote, "dword:" or "hex". Anything
// else makes the value unreadable.
std::optional<RegistryValue> ReadData(std::string_view data) {
    data = Trim(data);
    RegistryValue value;
    if (!data.empty() && data.front() == '"') {
        std::optional<std::string> text = ReadQuoted(data);
        if (!text || !Trim(data).empty() || text->size() > kMaxValueBytes) return std::nullopt;
        value.type = RegistryValue::Type::String;
        value.data = Utf16Bytes(FromUtf8(*text));
        return value;
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = Trim(data.substr(6));
        // At most eight digits, so the number fits 32 bits. "dword:0000002a" gives 42, stored
        // little-endian as 2a 00 00 00.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t number = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            number = number * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = RegistryValue::Type::Number;
        for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<std::uint8_t>(number >> (8 * k)));
        return value;
    }
    if (data.starts_with("hex")) {
        data.remove_prefix(3);
        // The number in parentheses picks the type: hex(1) is a String, hex(4) a Number, any other
        // kind Bytes. Empty parentheses or more than eight digits are refused.
        unsigned kind = 3;  // plain "hex:" is raw bytes
        if (!data.empty() && data.front() == '(') {
            const std::size_t close = data.find(')');
            if (close == data.npos || close == 1 || close > 9) return std::nullopt;
            kind = 0;
            for (char c : data.substr(1, close - 1)) {
                const int d = HexDigit(c);
                if (d < 0) return std::nullopt;
                kind = kind * 16 + static_cast<unsigned>(d);
            }
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != ':') return std::nullopt;
        std::optional<std::vector<std::uint8_t>> bytes = ReadHexBytes(data.substr(1));
        if (!bytes) return std::nullopt;
        value.type = kind == 1 ? RegistryValue::Type::String
                     : kind == 4 ? RegistryValue::Type::Number
                                 : RegistryValue::Type::Bytes;
        value.data = std::move(*bytes);
        return value;
    }
    // An unreadable value still leaves its line named. Find skips it, but Set replaces it and
    // Remove deletes it.
    return std::nullopt;  // includes "-", the export style's deletion mark
}

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Lower-case pairs joined by commas on one line, so {0x2a, 0x00} gives "2a,00".
std::string HexList(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i) out.push_back(',');
        out += pair;
    }
    return out;
}

// A string that survives the quoted form unchanged: no control characters, no unpaired halves
// of surrogate pairs (UTF-8 cannot carry them), an even number of bytes.
bool QuotedFormKeeps(const std::vector<std::uint8_t>& data) {
    if (data.size() % 2) return false;
    std::u16string text;
    for (std::size_t i = 0; i < data.size(); i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    // Inside quotes, Trim could cut a tab or CR at an end and a newline would split the line, so
    // any control character forces the hex(1) form.
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; })) return false;
    return FromUtf8(ToUtf8(text)) == text;
}

}  // namespace

// Every line of the text is kept, even outside the settings key, so Serialize can write it back.
RegistryText RegistryText::Parse(std::string_view text) {
    RegistryText result;
    bool inKey = true;  // values before any key line are taken as the settings key's
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == text.npos) end = text.size();
        // A line ending in a backslash continues on the next one (long hex lists).
        while (end + 1 < text.size() && end > pos && Trim(text.substr(pos, end - pos)).ends_with('\\')) {
            const std::size_t next = text.find('\n', end + 1);
            end = next == text.npos ? text.size() : next;
        }
        Line line;
        line.raw = std::string(text.substr(pos, end - pos));
        // Moving past the newline means a text ending in "\n" gets no empty last line, and
        // Serialize restores that ending.
        pos = end + 1;

        std::string_view s = Trim(line.raw);
        if (s.starts_with('[')) {
            // Each bracketed line switches the state. Values under any other key stay unnamed, so
            // no lookup or change touches them.
            inKey = EqualsIgnoringCase(s, kKeyLine);
        } else if (inKey && s.starts_with('"')) {
            if (std::optional<std::string> name = ReadQuoted(s)) {
                s = Trim(s);
                if (s.starts_with('=')) {
                    line.name = FromUtf8(*name);
                    line.named = true;
                    // The line is marked named even when ReadData fails, which lets Set and Remove
                    // still find a damaged value.
                    line.value = ReadData(s.substr(1));
                }
            }
        }
        result.lines_.push_back(std::move(line));
    }
    return result;
}

std::optional<RegistryValue> RegistryText::Find(std::u16string_view name) const {
    // A repeated name reads as its last line, as an import of the file would leave it.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->value && EqualsIgnoringCase(std::u16string_view(it->name), name)) return it->value;
    }
    return std::nullopt;
}

// Every line with the name goes, unreadable ones included. The result is true only when at least
// one was removed.
bool RegistryText::Remove(std::u16string_view name) {
    const std::size_t before = lines_.size();
    std::erase_if(lines_, [&](const Line& l) { return Names(l, name); });
    return lines_.size() != before;
}

void RegistryText::Set(std::u16string_view name, const RegistryValue& value) {
    Line line;
    line.raw = FormatLine(name, value);
    line.name = std::u16string(name);
    line.named = true;
    line.value = value;
    // Writing a value replaces its lines, damaged ones included.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (Names(*it, name)) {
            *it = line;
            // Older copies of the value would only confuse a reader of the file.
            const std::size_t keep = static_cast<std::size_t>(lines_.rend() - it) - 1;
            for (std::size_t i = keep; i-- > 0;) {
                if (Names(lines_[i], name)) {
                    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            return;
        }
    }
    // A new value goes after the last line of the settings key; a file without the key line
    // gets one.
    std::ptrdiff_t lastOfKey = -1;
    bool inKey = true;
    // lastOfKey ends on the last key line or named value inside the settings key, so the new value
    // joins that block.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view s = Trim(lines_[i].raw);
        if (s.starts_with('[')) inKey = EqualsIgnoringCase(s, kKeyLine);
        if (inKey && (s.starts_with('[') || lines_[i].named)) lastOfKey = static_cast<std::ptrdiff_t>(i);
    }
    if (lastOfKey < 0) {
        if (!lines_.empty() && Trim(lines_.back().raw).ends_with('\\')) {
            lines_.push_back({"", {}, false, std::nullopt});  // or the key line would continue it
        }
        if (lines_.empty()) {
            // An empty text gets the header and a blank line before the key line.
            lines_.push_back({std::string(kHeader), {}, false, std::nullopt});
            lines_.push_back({"", {}, false, std::nullopt});
        }
        lines_.push_back({std::string(kKeyLine), {}, false, std::nullopt});
        lastOfKey = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
    }
    if (Trim(lines_[static_cast<std::size_t>(lastOfKey)].raw).ends_with('\\')) {
        // A damaged line that asks for a continuation would swallow the new one.
        lines_.insert(lines_.begin() + lastOfKey + 1, Line{});
        ++lastOfKey;
    }
    lines_.insert(lines_.begin() + lastOfKey + 1, std::move(line));
}

// Only named lines match, whether or not their value could be read.
bool RegistryText::Names(const Line& line, std::u16string_view name) const {
    return line.named && EqualsIgnoringCase(std::u16string_view(line.name), name);
}

// Each line ends in "\n", so a text read without a final newline is written back with one.
std::string RegistryText::Serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out.push_back('\n');
    }
    return out;
}

// A 4-byte Number becomes "dword:0000002a" for 42, and any other size hex(4). A String is quoted
// when QuotedFormKeeps, otherwise hex(1). Bytes are plain hex.
std::string RegistryText::FormatLine(std::u16string_view name, const RegistryValue& value) {
    std::string line = "\"" + Escape(ToUtf8(name)) + "\"=";
    switch (value.type) {
        case RegistryValue::Type::Number:
            if (value.data.size() == 4) {
                char digits[16];
                // The top byte is widened to 32 bits before the shift, so a value of 0x80 or more
                // is not shifted as a signed int.
                const std::uint32_t n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                        (std::uint32_t{value.data[3]} << 24);
                std::snprintf(digits, sizeof digits, "dword:%08x", n);
                return line + digits;
            }
            return line + "hex(4):" + HexList(value.data);
        case RegistryValue::Type::String:
            if (QuotedFormKeeps(value.data)) {
                std::u16string text;
                for (std::size_t i = 0; i < value.data.size(); i += 2) {
                    text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
                }
                return line + "\"" + Escape(ToUtf8(text)) + "\"";
            }
            return line + "hex(1):" + HexList(value.data);
        case RegistryValue::Type::Bytes:
            break;
    }
    return line + "hex:" + HexList(value.data);
}

}  // namespace dvx
