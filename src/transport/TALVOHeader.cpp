#include "transport/TALVOHeader.h"

#include <cstring>
#include <limits>

namespace DorvexMobile {
namespace {

// Leading decimal digits after any blanks; anything else reads as 0. Saturates rather than
// wrapping, so an absurd length can never pass for a small one.
std::uint32_t ReadNumber(const dvx::String& text) {
    const std::u16string_view view = text.View();
    std::size_t i = 0;
    while (i < view.size() && (view[i] == u' ' || view[i] == u'\t')) ++i;
    std::uint64_t value = 0;
    for (; i < view.size() && view[i] >= u'0' && view[i] <= u'9'; ++i) {
        value = value * 10 + (view[i] - u'0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

bool TALVOHeader::Parse(const std::uint8_t* raw, std::size_t size, std::size_t received) {
    if (!raw || received < size) return false;
    // The answer is read as a zero-terminated text: nothing after a zero byte is header.
    const char* text = reinterpret_cast<const char*>(raw);
    const std::size_t textLength = strnlen(text, size);

    std::size_t fieldStart = 0;
    auto nextField = [&](std::string_view& field) {
        const void* semicolon = std::memchr(text + fieldStart, ';', textLength - fieldStart);
        if (!semicolon) return false;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(semicolon) - text);
        field = std::string_view(text + fieldStart, end - fieldStart);
        fieldStart = end + 1;
        return true;
    };
    std::string_view fields[5];
    for (auto& field : fields) {
        if (!nextField(field)) return false;
    }

    if (fields[0].substr(0, 10) == "compressed") compressed = true;
    else if (fields[0].substr(0, 12) == "uncompressed") compressed = false;
    else return false;

    sentDigest.AssignAnsi(fields[1].data(), static_cast<int>(fields[1].size()));
    uncompressedDigest.AssignAnsi(fields[2].data(), static_cast<int>(fields[2].size()));
    dvx::String number;
    number.AssignAnsi(fields[3].data(), static_cast<int>(fields[3].size()));
    sentLength = ReadNumber(number);
    number.AssignAnsi(fields[4].data(), static_cast<int>(fields[4].size()));
    uncompressedLength = ReadNumber(number);

    body = raw + fieldStart;
    bodyOffset = fieldStart;
    bodyAvailable = received - fieldStart;
    // Never read past what arrived, whatever the header claims.
    const std::uint32_t bodyLength = compressed ? sentLength : uncompressedLength;
    return bodyLength <= bodyAvailable;
}

}  // namespace DorvexMobile
