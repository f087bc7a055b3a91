#pragma once
#include <map>
#include <string>
#include <string_view>

namespace dvx::server {

// Decodes one form-encoded value: "+" is a space, "%XY" a byte; a "%" not followed by two
// hexadecimal digits stays as it is.
std::string FormDecode(std::string_view text);

// Splits an application/x-www-form-urlencoded body into its fields. When a name repeats, the
// first value counts; a part without "=" is a name with an empty value.
std::map<std::string, std::string> ParseForm(std::string_view body);

}  // namespace dvx::server
