/*
 * Writes the pieces of the outgoing XML already form-encoded: tags are copied with encoded angle
 * brackets into space reserved in the request body, and values sit between encoded CDATA markers.
 * For encoded text, UTF-16 is turned into UTF-8, each "]]>" is split while the bytes are still
 * raw, and only then is every byte percent-encoded, since the split must see the plain bytes.
 */
#include "exchange/DocumentWriter.h"

#include <charconv>
#include <string>

#include "core/String.h"

namespace DorvexMobile {
namespace {

// Reserves the exact length and commits what was copied; for "%3C", "ticketid" and "%3E" that is 3
// + 8 + 3 = 14 bytes.
void Tag(dvx::RequestBody& document, std::string_view open, std::string_view name) {
    static constexpr std::string_view kClose = "%3E";
    char* out = document.Reserve(open.size() + name.size() + kClose.size());
    std::size_t n = open.copy(out, open.size());
    n += name.copy(out + n, name.size());
    n += kClose.copy(out + n, kClose.size());
    document.Commit(n);
}

}  // namespace

void OpenTag(dvx::RequestBody& document, std::string_view name) { Tag(document, "%3C", name); }

void CloseTag(dvx::RequestBody& document, std::string_view name) { Tag(document, "%3C%2F", name); }

void NumberElement(dvx::RequestBody& document, std::string_view name, std::int64_t value) {
    OpenTag(document, name);
    document.Append(kCDATAOpen);
    char digits[24];
    // Twenty-four bytes cover the longest 64-bit value, the 20 characters of its most negative
    // one.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    document.Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    document.Append(kCDATAClose);
    CloseTag(document, name);
}

std::string SplitCDATAEnds(std::string_view text) {
    // A "]]>" typed by the user would close the section and let the rest of the text be read as
    // markup; it is written as two adjacent sections, which a reader joins back into the text.
    static constexpr std::string_view kEnd = "]]>";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(kEnd); at != text.npos; at = text.find(kEnd, from)) {
        // The "]]" stays in the current section and ">" opens the next, so "a]]>b" becomes
        // "a]]]]><![CDATA[>b".
        out.append(text.substr(from, at - from)).append("]]]]><![CDATA[>");
        from = at + kEnd.size();
    }
    out.append(text.substr(from));
    return out;
}

void AppendFormEncoded(dvx::RequestBody& document, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Each byte needs at most three characters, so three times the input always fits; "a b" uses 7
    // of the 9 reserved.
    char* const start = document.Reserve(bytes.size() * 3);
    char* out = start;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            *out++ = '+';
        } else {
            *out++ = '%';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0xF];
        }
    }
    document.Commit(static_cast<std::size_t>(out - start));
}

void TextElement(dvx::RequestBody& document, std::string_view name, std::u16string_view text, bool encode) {
    OpenTag(document, name);
    document.Append(kCDATAOpen);
    if (!encode) {
        document.Append(dvx::ToUtf8(text));
    } else if (!text.empty()) {
        AppendFormEncoded(document, SplitCDATAEnds(dvx::ToUtf8(text)));
    }
    document.Append(kCDATAClose);
    CloseTag(document, name);
}

}  // namespace DorvexMobile
