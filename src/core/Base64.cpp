/*
 * Encodes bytes as Base64 in UTF-16 characters, and decodes Base64 from either UTF-8 or UTF-16
 * text through one template. Decoding looks each character up in a table built at compile time,
 * which maps every byte value to its sextet or to a skip or end marker.
 */
#include "core/Base64.h"

namespace dvx {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sextet of each byte value; -1 for bytes outside the alphabet, -2 for the fill character.
struct DecodeTable {
    std::int8_t sextet[256];
    constexpr DecodeTable() : sextet() {
        // Every byte value starts as -1, so spaces, line breaks and any other stray characters are
        // skipped by Decode.
        for (auto& v : sextet) v = -1;
        for (int i = 0; i < 64; ++i) sextet[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        sextet[static_cast<unsigned char>('=')] = -2;
    }
};
constexpr DecodeTable kDecode;

template <typename Char>
std::vector<std::uint8_t> Decode(std::basic_string_view<Char> text) {
    // This leaves room for 3 bytes per full group of 4 plus the 2 a final partial group can give.
    // For example, 6 characters reserve 5 bytes and use 4; skipped characters only leave room
    // unused, and resize trims it.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 2);
    std::size_t used = 0;
    std::uint32_t group = 0;
    int accepted = 0;
    for (const Char raw : text) {
        const auto ch = static_cast<std::make_unsigned_t<Char>>(raw);
        if (ch > 0xFF) continue;  // a wide character is never a letter of the alphabet
        const int sextet = kDecode.sextet[ch];
        if (sextet == -2) break;  // the first fill character ends the data
        if (sextet < 0) continue;
        // Sextets collect in group until four make 24 bits, which are then split into three bytes,
        // highest first.
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        if (++accepted == 4) {
            out[used++] = static_cast<std::uint8_t>(group >> 16);
            out[used++] = static_cast<std::uint8_t>(group >> 8);
            out[used++] = static_cast<std::uint8_t>(group);
            group = 0;
            accepted = 0;
        }
    }
    // Two leftover sextets hold 12 bits, giving one byte and dropping 4 bits; three hold 18 bits,
    // giving two bytes and dropping 2. A single leftover sextet has fewer than 8 bits and gives
    // nothing.
    if (accepted == 2) {
        out[used++] = static_cast<std::uint8_t>(group >> 4);
    } else if (accepted == 3) {
        out[used++] = static_cast<std::uint8_t>(group >> 10);
        out[used++] = static_cast<std::uint8_t>(group >> 2);
    }
    out.resize(used);
    return out;
}

}  // namespace

std::size_t Base64EncodedLength(std::size_t count) noexcept { return (count + 2) / 3 * 4; }

std::size_t Base64Encode(const std::uint8_t* bytes, std::size_t count, char16_t* output) noexcept {
    std::size_t o = 0;
    std::size_t i = 0;
    // Each full group of 3 bytes becomes 24 bits, read as four 6-bit alphabet indices from the
    // top.
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t g = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        output[o++] = static_cast<char16_t>(kAlphabet[(g >> 18) & 63]);
        output[o++] = static_cast<char16_t>(kAlphabet[(g >> 12) & 63]);
        output[o++] = static_cast<char16_t>(kAlphabet[(g >> 6) & 63]);
        output[o++] = static_cast<char16_t>(kAlphabet[g & 63]);
    }
    const std::size_t rest = count - i;
    if (rest > 0) {
        // A final 1 or 2 bytes are padded with zero bits. One byte gives two letters and "==", and
        // two bytes give three letters and one "=".
        const std::uint32_t g = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        output[o++] = static_cast<char16_t>(kAlphabet[(g >> 18) & 63]);
        output[o++] = static_cast<char16_t>(kAlphabet[(g >> 12) & 63]);
        output[o++] = rest == 2 ? static_cast<char16_t>(kAlphabet[(g >> 6) & 63]) : u'=';
        output[o++] = u'=';
    }
    return o;
}

String Base64Encode(std::span<const std::uint8_t> bytes) {
    // The string is sized exactly to the encoded length, so the pointer overload fills it
    // completely and no trimming is needed.
    std::u16string text(Base64EncodedLength(bytes.size()), u'\0');
    Base64Encode(bytes.data(), bytes.size(), text.data());
    return String(std::u16string_view(text));
}

std::vector<std::uint8_t> Base64Decode(std::u16string_view text) { return Decode(text); }
std::vector<std::uint8_t> Base64Decode(std::string_view text) { return Decode(text); }

}  // namespace dvx
