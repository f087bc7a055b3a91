#pragma once
#include <string>
#include <string_view>

// Byte-level encodings the exchange is built from. Plain std::string holds bytes throughout.
namespace dvx::server {

// 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

std::string Base64Encode(std::string_view bytes);
// Skips characters outside the standard alphabet (line breaks, ";") and stops at the first "=".
std::string Base64Decode(std::string_view text);

// zlib format (RFC 1950). Level 1 keeps large answers quick to produce.
std::string Deflate(std::string_view bytes, int level = 1);
// Throws std::runtime_error on a damaged or truncated stream.
std::string Inflate(std::string_view bytes);

}  // namespace dvx::server
