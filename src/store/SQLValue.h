#pragma once
#include <cstdint>
#include <string_view>

namespace DorvexMobile {

// One value of a row handed to SQLScheduler::AddRow. Views are read during the call only.
// A number text (from a document) is written as SQL reads the same text written unquoted into
// a statement (ReadNumber); anything else makes its row invalid, as it would make the INSERT fail.
class SQLValue {
public:
    enum class Kind { Null, Integer, Text, Utf8Text, NumberText, Utf8NumberText };

    static SQLValue Null() noexcept { return SQLValue(Kind::Null); }
    static SQLValue Integer(std::int64_t value) noexcept {
        SQLValue v(Kind::Integer);
        v.integer_ = value;
        return v;
    }
    static SQLValue Text(std::u16string_view text) noexcept {
        SQLValue v(Kind::Text);
        v.text16_ = text;
        return v;
    }
    static SQLValue Text(std::string_view utf8) noexcept {
        SQLValue v(Kind::Utf8Text);
        v.text8_ = utf8;
        return v;
    }
    static SQLValue Number(std::u16string_view text) noexcept {
        SQLValue v(Kind::NumberText);
        v.text16_ = text;
        return v;
    }
    static SQLValue Number(std::string_view utf8) noexcept {
        SQLValue v(Kind::Utf8NumberText);
        v.text8_ = utf8;
        return v;
    }

    Kind kind() const noexcept { return kind_; }
    std::int64_t integer() const noexcept { return integer_; }
    std::u16string_view text16() const noexcept { return text16_; }
    std::string_view text8() const noexcept { return text8_; }

private:
    explicit SQLValue(Kind kind) noexcept : kind_(kind) {}
    Kind kind_;
    std::int64_t integer_ = 0;
    std::u16string_view text16_;
    std::string_view text8_;
};

// Parses a decimal integer with an optional sign and surrounding blanks; false for anything
// else, including an empty text and values outside 64 bits.
bool ParseInteger(std::u16string_view text, std::int64_t& value) noexcept;
bool ParseInteger(std::string_view text, std::int64_t& value) noexcept;

// What a number text stands for when written unquoted into a statement, with blanks around it
// and one sign in front allowed.
enum class NumberForm {
    Integer,  // a decimal integer within 64 bits, or a hexadecimal one ("0x1F") of up to 16 digits
    Real,     // a fraction or an exponent ("1.5", ".5", "2e3"), or a decimal integer beyond 64 bits
    Invalid,  // anything else: the statement would fail
};
// integer receives an Integer's value; literal receives a Real's text without the blanks, which
// SQLite turns into the value the literal would have (binding it to a column of numeric
// affinity converts it with SQLite's own reading of literals).
NumberForm ReadNumber(std::string_view text, std::int64_t& integer, std::string_view& literal) noexcept;
NumberForm ReadNumber(std::u16string_view text, std::int64_t& integer, std::u16string_view& literal) noexcept;

}  // namespace DorvexMobile
