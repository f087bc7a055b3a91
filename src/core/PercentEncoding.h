#pragma once
#include <string_view>

#include "core/String.h"

namespace dvx {

// Form-field encoding of UTF-8 bytes: a blank becomes "+", every other byte (letters and
// digits too) "%" and two upper-case hexadecimal digits. False when memory is short.
bool PercentEncodeBytes(std::string_view utf8, String& target);

// Encodes ASCII text in place: letters and digits stay, a blank becomes "+", CR and LF stay,
// anything else becomes "%" and the two upper-case hexadecimal digits of its low 8 bits.
bool PercentEncodeInPlace(String& text);

}  // namespace dvx
