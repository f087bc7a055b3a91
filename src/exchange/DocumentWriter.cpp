#include "exchange/DocumentWriter.h"

#include <string>

#include "core/PercentEncoding.h"

namespace DorvexMobile {

void OpenTag(std::u16string& document, std::u16string_view name) {
    document.append(u"%3C").append(name).append(u"%3E");
}

void CloseTag(std::u16string& document, std::u16string_view name) {
    document.append(u"%3C%2F").append(name).append(u"%3E");
}

void NumberElement(std::u16string& document, std::u16string_view name, std::int64_t value) {
    OpenTag(document, name);
    document.append(kCDATAOpen);
    const std::string digits = std::to_string(value);
    document.append(digits.begin(), digits.end());
    document.append(kCDATAClose);
    CloseTag(document, name);
}

std::u16string SplitCDATAEnds(std::u16string_view text) {
    // A "]]>" typed by the user would close the section and let the rest of the text be read as
    // markup; it is written as two adjacent sections, which a reader joins back into the text.
    static constexpr std::u16string_view kEnd = u"]]>";
    std::u16string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(kEnd); at != text.npos; at = text.find(kEnd, from)) {
        out.append(text.substr(from, at - from)).append(u"]]]]><![CDATA[>");
        from = at + kEnd.size();
    }
    out.append(text.substr(from));
    return out;
}

void TextElement(std::u16string& document, std::u16string_view name, std::u16string_view text, bool encode) {
    OpenTag(document, name);
    document.append(kCDATAOpen);
    if (!encode) {
        document.append(text);
    } else if (!text.empty()) {
        dvx::String encoded;
        if (dvx::PercentEncodeBytes(dvx::ToUtf8(SplitCDATAEnds(text)), encoded)) document.append(encoded.View());
    }
    document.append(kCDATAClose);
    CloseTag(document, name);
}

}  // namespace DorvexMobile
