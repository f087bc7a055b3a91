#pragma once
#include <string>
#include <string_view>

namespace dvx {

// Appends text as an SQL string literal: between single quotes, every quote doubled. The store
// quotes every text it writes into statement text itself, so callers hand over the text as the
// user typed it.
void AppendQuoted(std::u16string& sql, std::u16string_view text);
std::u16string Quoted(std::u16string_view text);

// Appends a number in decimal.
void AppendNumber(std::u16string& sql, long long value);

}  // namespace dvx
