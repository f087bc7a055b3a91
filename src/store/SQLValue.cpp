/*
 * Parses number texts in two ways, for both UTF-8 and UTF-16 text through shared templates.
 * ParseInteger is a strict decimal integer reader. ReadNumber follows SQL's reading of an unquoted
 * literal: it tries the strict decimal parse first, then a hexadecimal literal through ReadHex,
 * and finally checks the shape of a decimal fraction or exponent, handing that text back as a
 * Real. Both readers ignore surrounding blanks and accept one leading sign.
 */
#include "store/SQLValue.h"

#include <bit>
#include <limits>

namespace DorvexMobile {
namespace {

template <typename Char>
bool IsBlank(Char ch) {
    // Only space, tab, carriage return and line feed count as blanks here; form feed and vertical
    // tab do not.
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

template <typename Char>
bool IsDigit(Char ch) {
    return ch >= '0' && ch <= '9';
}

template <typename Char>
int HexValue(Char ch) {
    // Returns -1 for any character that is not a hex digit, which ReadHex treats as an invalid
    // literal.
    if (IsDigit(ch)) return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<int>(ch - 'a') + 10;
    if (ch >= 'A' && ch <= 'F') return static_cast<int>(ch - 'A') + 10;
    return -1;
}

template <typename Char>
std::basic_string_view<Char> Trimmed(std::basic_string_view<Char> text) {
    std::size_t i = 0, end = text.size();
    while (i < end && IsBlank(text[i])) ++i;
    while (end > i && IsBlank(text[end - 1])) --end;
    // Text made only of blanks comes back as an empty view.
    return text.substr(i, end - i);
}

template <typename Char>
bool Parse(std::basic_string_view<Char> text, std::int64_t& value) noexcept {
    text = Trimmed(text);
    std::size_t i = 0;
    const std::size_t end = text.size();
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // An empty text or a lone sign is refused here.
    if (i == end) return false;
    // A negative magnitude may reach 2^63, so "-9223372036854775808" parses to the minimum, while
    // a positive one stops at 2^63-1.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (; i < end; ++i) {
        if (!IsDigit(text[i])) return false;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests magnitude*10+digit <= limit without overflowing. For a positive text with
        // magnitude 922337203685477580, digit 7 gives (limit-7)/10 = 922337203685477580, which is
        // accepted, while digit 8 gives 922337203685477579, which is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // The unsigned 0 - magnitude wraps, so a magnitude of 2^63 becomes the int64 minimum; value is
    // written only on success.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// SQL's hexadecimal literal: at most 16 digits after the leading zeros, taken as the 64 bits of
// a two's complement integer.
template <typename Char>
NumberForm ReadHex(std::basic_string_view<Char> digits, bool negative, std::int64_t& integer) {
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    // Leading zeros do not count toward the 16 digits, so "0x0000000000000000FF" is accepted.
    if (digits.size() - i > 16) return NumberForm::Invalid;
    std::uint64_t bits = 0;
    for (; i < digits.size(); ++i) {
        const int v = HexValue(digits[i]);
        if (v < 0) return NumberForm::Invalid;
        bits = bits << 4 | static_cast<std::uint64_t>(v);
    }
    // The 64 bits are taken as two's complement, so "0xFFFFFFFFFFFFFFFF" gives -1 and
    // "0x8000000000000000" gives the minimum.
    std::int64_t value = std::bit_cast<std::int64_t>(bits);
    if (negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) return NumberForm::Invalid;  // SQL refuses it too
        value = -value;
    }
    integer = value;
    return NumberForm::Integer;
}

template <typename Char>
NumberForm Read(std::basic_string_view<Char> text, std::int64_t& integer, std::basic_string_view<Char>& literal) {
    // Decimal integers within 64 bits leave here; everything below handles only what Parse
    // refused.
    if (Parse(text, integer)) return NumberForm::Integer;
    text = Trimmed(text);
    std::size_t i = 0;
    // The sign matters only to the hex path; a Real keeps its sign inside literal.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    const std::basic_string_view<Char> body = text.substr(i);
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
        return ReadHex(body.substr(2), negative, integer);

    // digits [. digits] [e [sign] digits], or . digits [e [sign] digits]
    std::size_t k = 0;
    // Advances the shared index k over digits and returns how many it passed.
    const auto digits = [&] {
        const std::size_t from = k;
        while (k < body.size() && IsDigit(body[k])) ++k;
        return k - from;
    };
    std::size_t mantissaDigits = digits();
    if (k < body.size() && body[k] == '.') {
        ++k;
        mantissaDigits += digits();
    }
    // A text with no mantissa digits, such as "." or "e5", is invalid, while ".5" and "5." both
    // pass.
    if (mantissaDigits == 0) return NumberForm::Invalid;
    if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
        ++k;
        if (k < body.size() && (body[k] == '+' || body[k] == '-')) ++k;
        // An exponent needs at least one digit, so "2e" and "2e+" are invalid.
        if (digits() == 0) return NumberForm::Invalid;
    }
    if (k != body.size()) return NumberForm::Invalid;
    // What Parse refused and is read here is a fraction, an exponent, or a decimal integer too
    // large for 64 bits, which SQL reads as a real.
    literal = text;
    // literal is the trimmed text with its sign, so " -1.5e3 " gives "-1.5e3"; it is a view into
    // the caller's text.
    return NumberForm::Real;
}

}  // namespace

bool ParseInteger(std::u16string_view text, std::int64_t& value) noexcept { return Parse(text, value); }
bool ParseInteger(std::string_view text, std::int64_t& value) noexcept { return Parse(text, value); }

// Only the out-parameter that matches the returned form is written: integer for Integer, literal
// for Real, and neither for Invalid.
NumberForm ReadNumber(std::string_view text, std::int64_t& integer, std::string_view& literal) noexcept {
    return Read(text, integer, literal);
}

NumberForm ReadNumber(std::u16string_view text, std::int64_t& integer, std::u16string_view& literal) noexcept {
    return Read(text, integer, literal);
}

}  // namespace DorvexMobile
