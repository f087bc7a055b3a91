/*
 * Copies UTF-8 text into a second string only when some character must change: disallowed control
 * bytes and U+FFFE or U+FFFF become "?", and any sequence decoding to U+FFFD that is not already
 * its own three bytes is rewritten as those bytes. A quick scan skips printable ASCII and tab,
 * line feed and carriage return, so text needing no change costs one pass and leaves out
 * untouched.
 */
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
    // Text between replacements is appended lazily: for "a\x01b" the control at 1 appends "a" then
    // "?" and sets copied to 2, and the tail "b" is added after the loop, giving "a?b".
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
            // A U+FFFD written as its own three bytes stays as it is, so replacing it again would
            // change nothing.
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

}  // namespace DorvexMobile
