#pragma once
#include <cstdint>
#include <string_view>

#include "core/ResultCodes.h"

namespace dvx {

// The one thrown type of the engine: where it was raised, a message and a result code.
// Texts are fixed-size fields so that building an exception never allocates.
class Exception {
public:
    static constexpr std::size_t kSourceChars = 260;
    static constexpr std::size_t kMessageChars = 256;

    Exception() noexcept;
    Exception(const char* source, std::int32_t line, std::u16string_view message,
              std::uint32_t code) noexcept;
    Exception(const Exception&) noexcept = default;
    Exception& operator=(const Exception&) noexcept = default;
    virtual ~Exception();

    virtual void SetSource(const char16_t* source) noexcept;
    virtual void SetSource(const char* source) noexcept;
    virtual const char16_t* GetSource() const noexcept { return source_; }
    virtual void SetLine(std::int32_t line) noexcept { line_ = line; }
    virtual std::int32_t GetLine() const noexcept { return line_; }
    virtual void SetMessage(const char16_t* message) noexcept;
    virtual const char16_t* GetMessage() const noexcept { return message_; }
    virtual void SetCode(std::uint32_t code) noexcept { code_ = code; }
    virtual std::uint32_t GetCode() const noexcept { return code_; }

private:
    char16_t source_[kSourceChars];
    std::int32_t line_ = 0;
    char16_t message_[kMessageChars];
    std::uint32_t code_ = 0;
};

// Fills an Exception in the library's order (source, line, message, code) and throws it.
[[noreturn]] void Raise(const char* source, std::int32_t line, std::u16string_view message,
                        std::uint32_t code);

}  // namespace dvx
