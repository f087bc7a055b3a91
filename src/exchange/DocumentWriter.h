#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/String.h"

namespace DorvexMobile {

// Writers of the push and fetch documents. Each appends its fragment already in form-encoded
// shape, so that one form decoding by the server leaves plain XML with every value in UTF-8
// CDATA. Element names are plain lower-case words and go out unencoded.
inline constexpr std::u16string_view kCDATAOpen = u"%3C!%5BCDATA%5B";
inline constexpr std::u16string_view kCDATAClose = u"%5D%5D%3E";

void OpenTag(std::u16string& document, std::u16string_view name);
void CloseTag(std::u16string& document, std::u16string_view name);
void NumberElement(std::u16string& document, std::u16string_view name, std::int64_t value);
// With encode set, the text goes out as form-encoded UTF-8; otherwise unchanged.
// The text with every "]]>" split across two CDATA sections, so it cannot end its section.
std::u16string SplitCDATAEnds(std::u16string_view text);

void TextElement(std::u16string& document, std::u16string_view name, std::u16string_view text, bool encode);

}  // namespace DorvexMobile
