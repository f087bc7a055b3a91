/*
 * Form-field encoders build the result in a fresh UTF-16 buffer and assign it to the String only
 * once the whole text is encoded. Both share the "%XX" triplet from PutEscaped, and each turns a
 * memory failure or a String exception into false.
 */
#include "core/PercentEncoding.h"

#include <string>

#include "core/Exception.h"

namespace dvx {
namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

void PutEscaped(std::u16string& out, unsigned byte) {
    out.push_back(u'%');
    // The high nibble comes first, so byte 0xC3 gives kHex[12] and kHex[3], that is "%C3".
    out.push_back(kHex[(byte >> 4) & 0xF]);
    out.push_back(kHex[byte & 0xF]);
}

bool IsAsciiAlphanumeric(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9');
}

}  // namespace

bool PercentEncodeBytes(std::string_view utf8, String& target) {
    try {
        std::u16string out;
        // Three characters per byte is the worst case, every byte becoming a triplet.
        out.reserve(utf8.size() * 3);
        for (const char ch : utf8) {
            if (ch == ' ') out.push_back(u'+');
            else PutEscaped(out, static_cast<unsigned char>(ch));
        }
        target.Assign(std::u16string_view(out));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const Exception&) {
        return false;
    }
}

bool PercentEncodeInPlace(String& text) {
    try {
        const std::u16string_view in = text.View();
        std::u16string out;
        out.reserve(in.size() * 3);
        for (const char16_t ch : in) {
            if (IsAsciiAlphanumeric(ch) || ch == u'\r' || ch == u'\n') out.push_back(ch);
            else if (ch == u' ') out.push_back(u'+');
            else PutEscaped(out, ch & 0xFFu);
        }
        // A null text returns true without being assigned the encoded result.
        if (text.IsNull()) return true;
        text.Assign(std::u16string_view(out));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace dvx
