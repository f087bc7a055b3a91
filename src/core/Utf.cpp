/*
 * Converts between UTF-16 and UTF-8 without failing: an unpaired surrogate or a malformed byte
 * sequence becomes U+FFFD, and FromUtf8 decodes one character at a time through
 * DecodeUtf8Character.
 */
#include "core/String.h"

namespace dvx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void PutUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x1F600,
        // written as four bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        PutUtf8(out, cp);
    }
    return out;
}

// Expects at least one byte. Returns false only when final is unset and the sequence runs past the
// end, asking for more bytes; otherwise length is what was consumed, at least 1.
bool DecodeUtf8Character(std::string_view bytes, bool final, char32_t& cp, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    length = 1;
    if (b0 < 0x80) {
        cp = b0;
        return true;
    }
    std::size_t need = 0;
    char32_t min = 0;
    cp = kReplacement;
    // Lead bytes C0, C1, F5 to FF and stray continuation bytes set no need, so each becomes one
    // replacement character.
    if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 2; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 3; cp = b0 & 0x07; min = 0x10000; }
    bool ok = need > 0;
    for (std::size_t k = 1; ok && k <= need; ++k) {
        if (k >= bytes.size() && !final) return false;
        const auto b = k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0;
        if ((b & 0xC0) != 0x80) {
            ok = false;  // resynchronise on this byte
        } else {
            cp = (cp << 6) | (b & 0x3F);
            length = k + 1;
        }
    }
    // The minimum rejects overlong forms such as E0 80 80, which decodes to 0 instead of at least
    // 0x800; surrogates and values past 0x10FFFF are replaced too.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    return true;
}

std::u16string FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        char32_t cp = 0;
        std::size_t len = 1;
        // Always advances by at least one byte, so the loop ends.
        DecodeUtf8Character(utf8.substr(i), true, cp, len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace dvx
