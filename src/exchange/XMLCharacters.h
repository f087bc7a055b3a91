#pragma once
#include <string>
#include <string_view>

namespace DorvexMobile {

// Makes a piece of a received answer acceptable to the XML parser, so that one stray character
// does not cost a whole ticket. Characters XML 1.0 forbids become "?": controls other than tab,
// line feed and carriage return, U+FFFE and U+FFFF, and unpaired surrogates. A character outside
// the basic plane is kept whole.

// The text is UTF-8: malformed bytes become U+FFFD exactly as the UTF-16 conversion of the
// answer would make them, so the values are those the answer's UTF-16 text would give. Returns
// false, leaving out untouched, when the text needs no change (the common case, which then costs
// one scan).
bool ReplaceForbiddenCharacters(std::string_view text, std::string& out);

}  // namespace DorvexMobile
