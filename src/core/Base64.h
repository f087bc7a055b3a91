#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/String.h"

namespace dvx {

// Base64 with the standard alphabet, "=" fill and no line breaks.

// Characters needed for count bytes: 4 for each started group of 3.
std::size_t Base64EncodedLength(std::size_t count) noexcept;
// Writes the encoding of count bytes into output, which holds Base64EncodedLength(count)
// characters (no terminator is written); returns the characters written.
std::size_t Base64Encode(const std::uint8_t* bytes, std::size_t count, char16_t* output) noexcept;
String Base64Encode(std::span<const std::uint8_t> bytes);

// Decodes any text: characters outside the alphabet are skipped, the first "=" ends the data,
// a final group of 2 or 3 characters gives 1 or 2 bytes (a lone final character gives none).
std::vector<std::uint8_t> Base64Decode(std::u16string_view text);
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace dvx
