#pragma once
#include <cstdint>
#include <string_view>

#include "core/String.h"
#include "exchange/XMLNode.h"

namespace DorvexMobile {

// Readers of the values of received documents. Every value sits in a CDATA section; an element
// written as plain text reads as empty.

// The usual decimal reading of a leading integer: blanks, a sign, digits; no digits give 0.
// Values beyond 32 bits are clamped.
std::int32_t ReadInteger(std::u16string_view text) noexcept;
std::int32_t ReadInteger(std::string_view utf8) noexcept;
// True exactly when the text is "1".
inline bool ReadFlag(std::u16string_view text) noexcept { return text == u"1"; }
// "#RRGGBB" as red | green << 8 | blue << 16; a pair that is not hexadecimal gives the value of
// its leading hexadecimal digits; missing characters read as 0.
std::uint32_t ReadColour(std::u16string_view text) noexcept;

// The first child element of that name; false when there is none.
bool FindElement(const dvx::XMLNode& parent, std::string_view name, dvx::XMLNode& out);
// The CDATA value of the first child element of that name; false when there is no such child.
bool ReadChild(const dvx::XMLNode& parent, std::string_view name, dvx::String& value);

}  // namespace DorvexMobile
