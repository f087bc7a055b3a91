/*
 * Turns the text of received documents into values and begins the reading of whole answers.
 * Integers come from UTF-16 or UTF-8 text through one shared template, and colours from "#RRGGBB"
 * text two hexadecimal digits at a time. Element lookups match both node type and name and take
 * the first match. LoadAnswer initializes the parser, parses, and only then tests the cancel
 * event, recording any failure in the status.
 */
#include "exchange/XMLValues.h"

#include <limits>

#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

// Char is compared only with plain character literals, so only ASCII blanks, signs and digits
// count in either encoding.
template <typename Char>
std::int32_t LeadingInteger(std::basic_string_view<Char> text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    // Summing in 64 bits and capping at 2^31 avoids overflow and still admits the most negative
    // value: "-2147483648" gives -2147483648, while "2147483648" or "99999999999" clamp to
    // 2147483647 below.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

int HexDigit(char16_t c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair at position first (0-based) read as hexadecimal, up to its first non-digit.
std::uint32_t HexPair(std::u16string_view text, std::size_t first) noexcept {
    std::uint32_t value = 0;
    // Stops after two digits or at the end of the text, so "#F" gives red 0xF and green and blue
    // 0.
    for (std::size_t i = first; i < first + 2 && i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

std::int32_t ReadInteger(std::u16string_view text) noexcept { return LeadingInteger(text); }
std::int32_t ReadInteger(std::string_view utf8) noexcept { return LeadingInteger(utf8); }

std::uint32_t ReadColour(std::u16string_view text) noexcept {
    // Example: "#FF8000" gives 0xFF | 0x80 << 8 | 0x00 << 16 = 0x80FF. Shifts bind tighter than |,
    // so no parentheses are needed.
    return HexPair(text, 1) | HexPair(text, 3) << 8 | HexPair(text, 5) << 16;
}

bool FindElement(const dvx::XMLNode& parent, std::string_view name, dvx::XMLNode& out) {
    // The last argument is the position the search starts from; 0 takes the first match, and
    // ForEachChildElement passes the previous position + 1 to go on.
    return parent.FindChild(name, dvx::kXMLElement, dvx::kXMLMatchType | dvx::kXMLMatchName, out, 0) >= 0;
}

bool ReadChild(const dvx::XMLNode& parent, std::string_view name, dvx::String& value) {
    dvx::XMLNode child;
    if (!FindElement(parent, name, child)) return false;
    value = child.GetCDATAText();
    return true;
}

AnswerLoad LoadAnswer(dvx::XMLParser& parser, std::u16string_view text, SyncStatus& status,
                      const dvx::Event* cancel) {
    // Both initialization and parse failures fill the status and return Failed. The cancel test
    // runs after a successful load, so a cancel set during parsing still gives Canceled rather
    // than Loaded.
    if (!parser.Initialize()) {
        status.SetFailed("DMXML", __LINE__, dvx::E_FAIL, u"Failed to initialize the MSXML library!", u"");
        return AnswerLoad::Failed;
    }
    if (!parser.LoadXML(text)) {
        dvx::XMLError error;
        parser.GetParseError(error);
        status.SetFailed("DMXML", __LINE__, error.code, u"Failed to parse XML", dvx::FormatXMLError(error));
        return AnswerLoad::Failed;
    }
    if (cancel && cancel->IsSet()) {
        status.SetCanceled();
        return AnswerLoad::Canceled;
    }
    return AnswerLoad::Loaded;
}

}  // namespace DorvexMobile
