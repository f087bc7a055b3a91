#include "exchange/XMLCharacters.h"

#include "core/String.h"

namespace DorvexMobile {
namespace {

bool AllowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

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
            char32_t cp = 0;
            dvx::DecodeUtf8Character(text.substr(i), true, cp, length);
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
