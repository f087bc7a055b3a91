/*
 * Builds exceptions whose texts are copied into fixed char16_t arrays, truncated and
 * zero-terminated; Raise throws one by value.
 */
#include "core/Exception.h"

#include <algorithm>

namespace dvx {
namespace {

template <std::size_t N>
void CopyField(char16_t (&field)[N], std::u16string_view text) noexcept {
    // Keeps at most N - 1 units and zero-fills the rest, so the field is always terminated; a
    // 300-unit message keeps 255.
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + N, u'\0');
}

}  // namespace

Exception::Exception() noexcept {
    CopyField(source_, {});
    CopyField(message_, {});
}

Exception::Exception(const char* source, std::int32_t line, std::u16string_view message,
                     std::uint32_t code) noexcept
    : Exception() {
    SetSource(source);
    SetLine(line);
    CopyField(message_, message);
    SetCode(code);
}

Exception::~Exception() = default;

void Exception::SetSource(const char16_t* source) noexcept {
    // A null pointer leaves the field as it was.
    if (source) CopyField(source_, source);
}

void Exception::SetSource(const char* source) noexcept {
    if (!source) return;
    // Source names are ASCII file names; anything else cannot be converted and leaves the
    // field zeroed, as a failed conversion does.
    char16_t wide[kSourceChars] = {};
    for (std::size_t i = 0; source[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(source[i]);
        // Stops with an empty field at the first byte of 0x80 or above, or when the name reaches
        // 260 characters, so at most 259 are kept.
        if (byte >= 0x80 || i + 1 >= kSourceChars) {
            CopyField(source_, {});
            return;
        }
        wide[i] = byte;
    }
    CopyField(source_, wide);
}

void Exception::SetMessage(const char16_t* message) noexcept {
    if (message) CopyField(message_, message);
}

void Raise(const char* source, std::int32_t line, std::u16string_view message, std::uint32_t code) {
    throw Exception(source, line, message, code);
}

}  // namespace dvx
