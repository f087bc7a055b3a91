#include "exchange/XMLCharacters.h"

namespace DorvexMobile {
namespace {

bool AllowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Decodes one character the way the answer's UTF-16 conversion does; returns U+FFFD for a
// malformed sequence and sets length to the bytes it takes.
char32_t Decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    length = 1;
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 2; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 3; cp = b0 & 0x07; min = 0x10000; }
    bool ok = need > 0;
    for (std::size_t k = 1; ok && k <= need; ++k) {
        const auto b = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        if ((b & 0xC0) != 0x80) {
            ok = false;
        } else {
            cp = (cp << 6) | (b & 0x3F);
            length = k + 1;
        }
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// First position that needs attention: a control byte or any byte of a multi-byte character.
std::size_t NextSpecial(std::string_view text, std::size_t i) {
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || (c < 0x20 && !AllowedControl(c))) return i;
    }
    return i;
}

}  // namespace

bool ReplaceForbiddenCharacters(std::string_view text, std::string& out) {
    bool changed = false;
    std::size_t copied = 0;  // text before this position is already in out (when changed)
    for (std::size_t i = NextSpecial(text, 0); i < text.size(); i = NextSpecial(text, i)) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::string_view replacement;
        if (c < 0x80) {
            replacement = "?";
        } else {
            const char32_t cp = Decode(text, i, length);
            if (cp == 0xFFFE || cp == 0xFFFF) replacement = "?";
            else if (cp == 0xFFFD && !(length == 3 && text.compare(i, 3, "\xEF\xBF\xBD") == 0))
                replacement = "\xEF\xBF\xBD";
        }
        if (!replacement.empty()) {
            if (!changed) {
                out.clear();
                out.reserve(text.size() + 16);
                changed = true;
            }
            out.append(text.substr(copied, i - copied)).append(replacement);
            copied = i + length;
        }
        i += length;
    }
    if (changed) out.append(text.substr(copied));
    return changed;
}

void ReplaceForbiddenCharacters(std::u16string& text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a valid pair: XML allows it
        } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xD800 && c <= 0xDFFF) ||
                   c == 0xFFFE || c == 0xFFFF) {
            text[i] = u'?';
        }
    }
}

}  // namespace DorvexMobile
