/*
 * Each argument type maps through its own constructor to one of six kinds. Signed integers widen
 * into i, unsigned ones and characters into u, and float into d. Texts and pointers are stored as
 * pointers without copying what they point to.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace dvx {

class String;

// One argument of a printf-style format, captured with its type so that formatting is checked
// against the conversion letter instead of trusting a variadic call.
struct FormatArg {
    enum class Kind { Signed, Unsigned, Double, Wide, Narrow, Pointer };
    Kind kind;
    // Only the member named by kind is set; reading another member is undefined.
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const char16_t* wide;
        const char* narrow;
        const void* pointer;
    };

    FormatArg(int v) noexcept : kind(Kind::Signed), i(v) {}
    FormatArg(long v) noexcept : kind(Kind::Signed), i(v) {}
    FormatArg(long long v) noexcept : kind(Kind::Signed), i(v) {}
    FormatArg(short v) noexcept : kind(Kind::Signed), i(v) {}
    FormatArg(unsigned v) noexcept : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long v) noexcept : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long long v) noexcept : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned short v) noexcept : kind(Kind::Unsigned), u(v) {}
    FormatArg(char16_t v) noexcept : kind(Kind::Unsigned), u(v) {}
    // Going through unsigned char keeps bytes above 0x7F positive: a char holding -1 becomes 255,
    // not a huge 64-bit value.
    FormatArg(char v) noexcept : kind(Kind::Unsigned), u(static_cast<unsigned char>(v)) {}
    FormatArg(double v) noexcept : kind(Kind::Double), d(v) {}
    FormatArg(float v) noexcept : kind(Kind::Double), d(v) {}
    FormatArg(const char16_t* v) noexcept : kind(Kind::Wide), wide(v) {}
    FormatArg(const char* v) noexcept : kind(Kind::Narrow), narrow(v) {}
    // Only c_str() is kept, so the string must stay alive and unchanged until the value is read.
    FormatArg(const std::u16string& v) noexcept : kind(Kind::Wide), wide(v.c_str()) {}
    FormatArg(const std::string& v) noexcept : kind(Kind::Narrow), narrow(v.c_str()) {}
    FormatArg(const String& v) noexcept;
    FormatArg(const void* v) noexcept : kind(Kind::Pointer), pointer(v) {}
    // A null pointer literal is taken as a null wide text.
    FormatArg(std::nullptr_t) noexcept : kind(Kind::Wide), wide(nullptr) {}
};

}  // namespace dvx
