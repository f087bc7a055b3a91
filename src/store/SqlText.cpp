/*
 * Builds SQL text by hand: a quoted literal with every quote doubled, or a decimal number written
 * digit by digit from the end of a small buffer.
 */
#include "store/SqlText.h"

namespace dvx {

void AppendQuoted(std::u16string& sql, std::u16string_view text) {
    sql += u'\'';
    for (const char16_t ch : text) {
        // O'Brien becomes 'O''Brien'.
        if (ch == u'\'') sql += u'\'';
        sql += ch;
    }
    sql += u'\'';
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string sql;
    AppendQuoted(sql, text);
    return sql;
}

void AppendNumber(std::u16string& sql, long long value) {
    // 24 places hold the 19 digits and sign of any long long.
    char16_t digits[24];
    char16_t* end = digits + sizeof digits / sizeof digits[0];
    char16_t* p = end;
    // negate in unsigned arithmetic so the smallest value does not overflow
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = u'-';
    sql.append(p, end);
}

}  // namespace dvx
