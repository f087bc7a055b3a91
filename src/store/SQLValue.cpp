#include "store/SQLValue.h"

#include <limits>

namespace DorvexMobile {
namespace {

template <typename Char>
bool IsBlank(Char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

template <typename Char>
bool Parse(std::basic_string_view<Char> text, std::int64_t& value) noexcept {
    std::size_t i = 0, end = text.size();
    while (i < end && IsBlank(text[i])) ++i;
    while (end > i && IsBlank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == end) return false;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace

bool ParseInteger(std::u16string_view text, std::int64_t& value) noexcept { return Parse(text, value); }
bool ParseInteger(std::string_view text, std::int64_t& value) noexcept { return Parse(text, value); }

}  // namespace DorvexMobile
