#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/RequestBody.h"

namespace DorvexMobile {

// Writers of the push and fetch documents. Each appends its fragment already in form-encoded
// shape, so that one form decoding by the server leaves plain XML with every value in UTF-8
// CDATA. Element names are plain lower-case words and go out unencoded. What they write is
// ASCII, so the document is held as the bytes that are sent.
inline constexpr std::string_view kCDATAOpen = "%3C!%5BCDATA%5B";
inline constexpr std::string_view kCDATAClose = "%5D%5D%3E";

void OpenTag(dvx::RequestBody& document, std::string_view name);
void CloseTag(dvx::RequestBody& document, std::string_view name);
void NumberElement(dvx::RequestBody& document, std::string_view name, std::int64_t value);
// With encode set, the text goes out as form-encoded UTF-8; otherwise as it is, in UTF-8.
void TextElement(dvx::RequestBody& document, std::string_view name, std::u16string_view text, bool encode);

// The text with every "]]>" split across two CDATA sections, so it cannot end its section.
std::string SplitCDATAEnds(std::string_view utf8);
// Form-field encoding of bytes straight into the document: a blank becomes "+", every other
// byte "%" and two upper-case hexadecimal digits.
void AppendFormEncoded(dvx::RequestBody& document, std::string_view bytes);

}  // namespace DorvexMobile
