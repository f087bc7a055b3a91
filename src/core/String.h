#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/FormatArg.h"

namespace dvx {

// The one text type: a heap-owned, zero-terminated UTF-16 string with value semantics.
// A null buffer is the empty string; failures raise Exception with source "DVXString".
class String {
public:
    String() noexcept = default;
    String(const char16_t* text);  // NOLINT: texts convert implicitly, as literals do
    String(std::u16string_view text);
    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char16_t* text);
    virtual ~String();

    static String FromUtf8(std::string_view utf8);

    void Clear() noexcept;
    bool Allocate(std::size_t chars) noexcept;
    bool Grow(std::size_t chars) noexcept;

    void Assign(const char16_t* text);
    void Assign(std::u16string_view text);
    // Converts bytes in the ANSI code page (UTF-8 here); count -1 takes the text's own length.
    void AssignAnsi(const char* bytes, int count = -1);

    void Append(const char16_t* text);
    void Append(const String& text) { Append(text.buffer_); }
    void Append(std::u16string_view text);
    void AppendChar(char16_t ch);
    void Insert(const String& other, std::size_t position);

    char16_t At(std::size_t index) const;
    int Find(char16_t ch, std::size_t from = 0) const;
    int ComparePrefix(const char16_t* text, std::size_t n) const;
    void SubstringOf(const String& other, std::size_t start, int count = -1);
    int ReplaceAll(const char16_t* find, const char16_t* with);
    bool Equals(const char16_t* text) const noexcept;

    // printf-style formatting ("%s" wide, "%S" narrow); returns the estimated length.
    template <typename... Args>
    std::size_t Format(const char16_t* pattern, const Args&... args) {
        const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
        return FormatArgs(pattern, std::span<const FormatArg>(list, sizeof...(Args)));
    }
    std::size_t FormatArgs(const char16_t* pattern, std::span<const FormatArg> args);

    std::size_t Length() const noexcept;
    bool IsEmpty() const noexcept { return Length() == 0; }
    bool IsNull() const noexcept { return buffer_ == nullptr; }
    const char16_t* Buffer() const noexcept { return buffer_; }
    // Writable access: the length is counted afresh on its next use, so write before asking
    // for it again.
    char16_t* Buffer() noexcept {
        lengthKnown_ = false;
        return buffer_;
    }
    const char16_t* c_str() const noexcept { return buffer_ ? buffer_ : u""; }
    std::u16string_view View() const noexcept { return {c_str(), Length()}; }
    std::string ToUtf8() const;

    friend bool operator==(const String& a, const String& b) noexcept { return a.View() == b.View(); }
    friend bool operator==(const String& a, const char16_t* b) noexcept {
        return a.View() == std::u16string_view(b ? b : u"");
    }

private:
    // Makes room for chars characters, the terminator included, growing geometrically so that
    // repeated appends stay linear; new space is zero.
    bool Reserve(std::size_t chars) noexcept;
    // Takes a zeroed buffer of capacity + 1 characters holding a text of length characters.
    void Adopt(char16_t* buffer, std::size_t capacity, std::size_t length) noexcept;

    char16_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;  // characters usable, the terminator included; one more zero follows
    mutable std::size_t length_ = 0;
    mutable bool lengthKnown_ = true;
};

// Conversions between UTF-16 and UTF-8. Unpaired surrogates and malformed bytes become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view utf8);

// Decodes the UTF-8 character at the start of bytes (which must not be empty) into cp and the
// number of bytes it takes into length. A malformed sequence gives U+FFFD and takes its lead byte
// and the continuation bytes that follow it. Without final, a sequence cut off by the end of bytes
// gives false, so a caller reading in chunks can keep it for the next one; every other case gives
// true. Every decoder of the project goes through here, so all of them read bad input alike.
bool DecodeUtf8Character(std::string_view bytes, bool final, char32_t& cp, std::size_t& length);

// Length estimate of a format, never smaller than the real output for the system's patterns.
// Raises "Invalid format string" for a pattern without conversions.
std::size_t EstimateFormatLength(const char16_t* pattern, std::span<const FormatArg> args);

}  // namespace dvx
