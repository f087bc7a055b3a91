// printf-style formatting into UTF-16 with a length estimate computed before anything is
// allocated. The estimator reads each conversion with the platform's rules; the formatter
// writes into exactly the estimated space and fails rather than overrun it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Exception.h"
#include "core/String.h"

namespace dvx {
namespace {

constexpr const char* kSource = "DVXString";
// The bounded formatter's "insufficient buffer" result.
constexpr std::uint32_t kInsufficientBuffer = 0x8007007Au;
// Widths and precisions beyond this are refused: no pattern of the system comes close.
constexpr std::size_t kMaxField = 4096;

// Every parse error, argument mismatch and %n ends here with the same message and source.
[[noreturn]] void InvalidPattern() { Raise(kSource, 564, u"Invalid format string", E_FAIL); }

enum class Size { Default, Short, Long, Wide, I32, I64 };

// One parsed directive: its flags, its width and precision (already checked against kMaxField),
// its size prefix and its letter.
struct Conversion {
    bool left = false, plus = false, zero = false, blank = false, alternate = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    Size size = Size::Default;
    char16_t letter = 0;
};

// Reads the conversion that starts after a '%' at pattern[i]; advances i past its letter.
Conversion ParseConversion(const char16_t* pattern, std::size_t& i) {
    Conversion c;
    // Flags may come in any order and may repeat; the loop stops at the first character that is
    // not a flag.
    for (;; ++i) {
        const char16_t f = pattern[i];
        if (f == u'-') c.left = true;
        else if (f == u'+') c.plus = true;
        else if (f == u'0') c.zero = true;
        else if (f == u' ') c.blank = true;
        else if (f == u'#') c.alternate = true;
        else break;
    }
    auto digits = [&](std::size_t& value) {
        std::size_t count = 0;
        while (pattern[i] >= u'0' && pattern[i] <= u'9') {
            // More than 31 digits is refused even when their value is small, such as a precision
            // written with many zeros.
            if (++count > 31) InvalidPattern();
            // Saturates at kMaxField + 1, so value * 10 never overflows before the check below.
            value = std::min(kMaxField + 1, value * 10 + (pattern[i] - u'0'));
            ++i;
        }
        if (value > kMaxField) InvalidPattern();
    };
    digits(c.width);
    if (pattern[i] == u'.') {
        ++i;
        c.hasPrecision = true;
        digits(c.precision);
    }
    const std::u16string_view rest(pattern + i);
    // Only these prefixes are known: "%lld" reads the first l as the prefix and the second as the
    // letter, which is refused.
    if (rest.starts_with(u"I64")) { c.size = Size::I64; i += 3; }
    else if (rest.starts_with(u"I32")) { c.size = Size::I32; i += 3; }
    else if (rest.starts_with(u"w")) { c.size = Size::Wide; ++i; }
    else if (rest.starts_with(u"h")) { c.size = Size::Short; ++i; }
    else if (rest.starts_with(u"l")) { c.size = Size::Long; ++i; }
    // A zero letter means the pattern ended inside the directive, as with a trailing "%" or "%5".
    const char16_t letter = pattern[i];
    if (letter == 0 || std::u16string_view(u"cCdiouxXeEfgGnpsS").find(letter) == std::u16string_view::npos) {
        InvalidPattern();
    }
    c.letter = letter;
    ++i;
    return c;
}

bool IsIntegerLetter(char16_t l) {
    return l == u'd' || l == u'i' || l == u'o' || l == u'u' || l == u'x' || l == u'X';
}
bool IsFloatLetter(char16_t l) {
    return l == u'e' || l == u'E' || l == u'f' || l == u'g' || l == u'G';
}

const FormatArg& TakeArg(std::span<const FormatArg> args, std::size_t& next) {
    if (next >= args.size()) InvalidPattern();
    return args[next++];
}

// Integer arguments are 32-bit unless a prefix says otherwise, as the platform reads them.
std::int64_t SignedValue(const Conversion& c, const FormatArg& a) {
    if (a.kind != FormatArg::Kind::Signed && a.kind != FormatArg::Kind::Unsigned) InvalidPattern();
    const std::uint64_t raw = a.u;
    if (c.size == Size::Short) return static_cast<std::int16_t>(raw);
    if (c.size == Size::I64) return static_cast<std::int64_t>(raw);
    // Default, l, w and I32 all keep the low 32 bits, so 0x1FFFFFFFF prints as -1; h keeps 16 bits
    // and I64 all 64.
    return static_cast<std::int32_t>(raw);
}
std::uint64_t UnsignedValue(const Conversion& c, const FormatArg& a) {
    if (a.kind != FormatArg::Kind::Signed && a.kind != FormatArg::Kind::Unsigned) InvalidPattern();
    if (c.size == Size::Short) return static_cast<std::uint16_t>(a.u);
    if (c.size == Size::I64) return a.u;
    return static_cast<std::uint32_t>(a.u);
}
double FloatValue(const FormatArg& a) {
    // Integer arguments are accepted for floating conversions and converted to double; any other
    // kind is refused.
    if (a.kind == FormatArg::Kind::Double) return a.d;
    if (a.kind == FormatArg::Kind::Signed) return static_cast<double>(a.i);
    if (a.kind == FormatArg::Kind::Unsigned) return static_cast<double>(a.u);
    InvalidPattern();
}
std::u16string_view WideValue(const FormatArg& a) {
    if (a.kind != FormatArg::Kind::Wide) InvalidPattern();
    return a.wide ? std::u16string_view(a.wide) : std::u16string_view();
}
std::string_view NarrowValue(const FormatArg& a) {
    // A null String passed to %S counts as empty text; a non-null wide text is refused.
    if (a.kind == FormatArg::Kind::Wide && !a.wide) return {};
    if (a.kind != FormatArg::Kind::Narrow) InvalidPattern();
    return a.narrow ? std::string_view(a.narrow) : std::string_view();
}

std::size_t DigitCount(std::uint64_t v, unsigned base) {
    // Zero has one digit; 255 in base 16 gives 2.
    std::size_t n = 1;
    while (v >= base) {
        v /= base;
        ++n;
    }
    return n;
}

// The narrow printf directive of a numeric conversion, for the C library to format.
std::string NarrowDirective(const Conversion& c, const char* lengthModifier, char letter) {
    // Flags are written in a fixed order, whatever order the pattern used: zero, width 8,
    // precision 3 and letter f give "%08.3f".
    std::string directive = "%";
    if (c.left) directive += '-';
    if (c.plus) directive += '+';
    if (c.zero) directive += '0';
    if (c.blank) directive += ' ';
    if (c.alternate) directive += '#';
    if (c.width) directive += std::to_string(c.width);
    if (c.hasPrecision) directive += "." + std::to_string(c.precision);
    directive += lengthModifier;
    directive += letter;
    return directive;
}

// Runs the C library's formatter on one numeric conversion, sized to its real output, so that
// the estimate and the text come from the same bytes whatever the width or precision.
template <typename Value>
std::string FormatNumber(const std::string& directive, Value value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char scratch[256];
    // snprintf reports the full length even when it cuts, so n tells whether a second run into an
    // exact-size buffer is needed.
    const int n = std::snprintf(scratch, sizeof scratch, directive.c_str(), value);
    if (n < 0) InvalidPattern();
    if (static_cast<std::size_t>(n) < sizeof scratch) return std::string(scratch, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    // The second run must give the same count as the first, or the conversion is refused.
    if (std::snprintf(text.data(), text.size(), directive.c_str(), value) != n) InvalidPattern();
#pragma GCC diagnostic pop
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Floating-point conversions are measured by formatting them on their own.
std::string FormatFloat(const Conversion& c, double value) {
    return FormatNumber(NarrowDirective(c, "", static_cast<char>(c.letter)), value);
}

std::string FormatInteger(const Conversion& c, const FormatArg& a) {
    if (c.letter == u'd' || c.letter == u'i') {
        // The value is cut to the size the prefix names, then widened for the ll directive, so the
        // printed number is the cut one.
        return FormatNumber(NarrowDirective(c, "ll", 'd'), static_cast<long long>(SignedValue(c, a)));
    }
    return FormatNumber(NarrowDirective(c, "ll", static_cast<char>(c.letter)),
                        static_cast<unsigned long long>(UnsignedValue(c, a)));
}

std::size_t EstimateConversion(const Conversion& c, std::span<const FormatArg> args, std::size_t& next) {
    std::size_t result = 0;
    const char16_t l = c.letter;
    if (l == u'c' || l == u'C') {
        const FormatArg& a = TakeArg(args, next);
        if (a.kind != FormatArg::Kind::Signed && a.kind != FormatArg::Kind::Unsigned) InvalidPattern();
        result = 1;
    } else if (l == u'd' || l == u'i') {
        const std::int64_t v = SignedValue(c, TakeArg(args, next));
        // Negates in unsigned arithmetic, so the smallest 64-bit value gets a magnitude without
        // overflow.
        const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        result = DigitCount(magnitude, 10);
        if (c.hasPrecision && c.width == 0) result = std::max(result, c.precision);
        else if (c.hasPrecision) result = std::max(result, c.precision);
        // One more for a minus sign, or for the sign or space that + or blank puts before a
        // non-negative value.
        if (v < 0 || c.plus || c.blank) ++result;
    } else if (l == u'u' || l == u'x' || l == u'X' || l == u'o') {
        const std::uint64_t v = UnsignedValue(c, TakeArg(args, next));
        result = DigitCount(v, l == u'u' ? 10 : l == u'o' ? 8 : 16);
        if (c.hasPrecision) result = std::max(result, c.precision);
        // The alternate form adds a leading 0 for octal and a two-character prefix for hex.
        if (c.alternate) result += (l == u'o') ? 1 : (l == u'u' ? 0 : 2);
    } else if (IsFloatLetter(l)) {
        // The scratch copy of the conversion text is a heap allocation of its own.
        std::unique_ptr<char16_t[]> scratch(new (std::nothrow) char16_t[40]);
        if (!scratch) Raise(kSource, 1481, u"Out of memory", E_OUTOFMEMORY);
        // Measured by formatting the value exactly as FormatConversion will write it, so the count
        // is exact.
        result = FormatFloat(c, FloatValue(TakeArg(args, next))).size();
    } else if (l == u's') {
        result = WideValue(TakeArg(args, next)).size();
        // Precision cuts a text, so it can only lower the estimate.
        if (c.hasPrecision) result = std::min(result, c.precision);
    } else if (l == u'S') {
        // A UTF-8 byte never yields more than one UTF-16 unit.
        result = NarrowValue(TakeArg(args, next)).size();
        if (c.hasPrecision) result = std::min(result, c.precision);
    } else if (l == u'p') {
        TakeArg(args, next);
        // Two hex digits per pointer byte, the fixed width FormatConversion pads a pointer to.
        result = 2 * sizeof(void*);
    } else {
        // 'n' would write through an argument: refused before anything is freed.
        InvalidPattern();
    }
    // Width is a minimum, so %5d of 42 estimates 5.
    return std::max(result, c.width);
}

// Writes characters into the result buffer, never past its capacity.
class BoundedWriter {
public:
    BoundedWriter(char16_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
    void Put(char16_t ch) {
        // Raises instead of writing past capacity, so output longer than the estimate stops with
        // an error.
        if (used_ >= capacity_) Overflow();
        out_[used_++] = ch;
    }
    void Put(std::u16string_view text) {
        for (char16_t ch : text) Put(ch);
    }
    void PutAscii(std::string_view text) {
        // Goes through unsigned char so a byte of 0x80 or above becomes that code unit, not a
        // sign-extended one.
        for (char ch : text) Put(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    }
    void Pad(std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) Put(u' ');
    }
    std::size_t Used() const { return used_; }

private:
    [[noreturn]] static void Overflow() {
        Raise(kSource, 584, u"StringCBVPrintfW() failed", kInsufficientBuffer);
    }
    char16_t* out_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

void PutPadded(BoundedWriter& w, const Conversion& c, std::u16string_view text) {
    // Padding is always spaces, even with the 0 flag: width 5 gives "   ab", or "ab   " with -.
    const std::size_t pad = c.width > text.size() ? c.width - text.size() : 0;
    if (!c.left) w.Pad(pad);
    w.Put(text);
    if (c.left) w.Pad(pad);
}

void FormatConversion(BoundedWriter& w, const Conversion& c, std::span<const FormatArg> args, std::size_t& next) {
    const char16_t l = c.letter;
    if (l == u'c' || l == u'C') {
        const FormatArg& a = TakeArg(args, next);
        if (a.kind != FormatArg::Kind::Signed && a.kind != FormatArg::Kind::Unsigned) InvalidPattern();
        // Only the low 16 bits of the argument are kept as the character.
        const char16_t ch = static_cast<char16_t>(a.u);
        PutPadded(w, c, std::u16string_view(&ch, 1));
    } else if (IsIntegerLetter(l)) {
        // The C library applies width, zero padding and precision itself; its ASCII output is
        // widened one byte per unit.
        w.PutAscii(FormatInteger(c, TakeArg(args, next)));
    } else if (IsFloatLetter(l)) {
        w.PutAscii(FormatFloat(c, FloatValue(TakeArg(args, next))));
    } else if (l == u's') {
        std::u16string_view text = WideValue(TakeArg(args, next));
        if (c.hasPrecision) text = text.substr(0, c.precision);
        PutPadded(w, c, text);
    } else if (l == u'S') {
        std::string_view bytes = NarrowValue(TakeArg(args, next));
        // For %S, precision counts bytes before decoding, not UTF-16 units.
        if (c.hasPrecision) bytes = bytes.substr(0, c.precision);
        PutPadded(w, c, dvx::FromUtf8(bytes));
    } else if (l == u'p') {
        const FormatArg& a = TakeArg(args, next);
        char scratch[2 * sizeof(void*) + 1];
        // Uppercase hex, zero-padded to two digits per pointer byte, matching the estimate's fixed
        // size.
        std::snprintf(scratch, sizeof scratch, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.pointer)));
        Conversion plain = c;
        plain.hasPrecision = false;
        std::u16string wide;
        for (const char* p = scratch; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
        PutPadded(w, plain, wide);
    } else {
        InvalidPattern();  // %n would write through an argument
    }
}

}  // namespace

std::size_t EstimateFormatLength(const char16_t* pattern, std::span<const FormatArg> args) {
    if (!pattern || !*pattern) InvalidPattern();
    std::size_t estimate = 0;
    std::size_t conversions = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; pattern[i];) {
        if (pattern[i] != u'%') {
            ++estimate;
            ++i;
        } else if (pattern[i + 1] == u'%') {
            ++estimate;
            i += 2;
        } else {
            ++i;
            const Conversion c = ParseConversion(pattern, i);
            // Arguments are taken in pattern order through next, the same walk FormatArgs repeats.
            estimate += EstimateConversion(c, args, next);
            ++conversions;
        }
    }
    // A pattern with no conversions, such as plain text or only "%%", is refused; u"id=%d%%" with
    // 42 estimates 3 + 2 + 1 = 6.
    if (conversions == 0) InvalidPattern();
    return estimate;
}

std::size_t String::FormatArgs(const char16_t* pattern, std::span<const FormatArg> args) {
    // Arguments may point into this string's own buffer, so the old text is freed only after
    // the new one is complete.
    const std::size_t estimate = EstimateFormatLength(pattern, args);
    // Gives estimate + 1 zeroed characters: a capacity of estimate plus the extra zero Adopt
    // expects.
    char16_t* fresh = static_cast<char16_t*>(std::calloc(estimate + 1, sizeof(char16_t)));
    if (!fresh) {
        Clear();
        Raise(kSource, 573, u"Out of memory", E_OUTOFMEMORY);
    }
    // Frees the new buffer on any exception until Adopt takes it.
    std::unique_ptr<char16_t, decltype(&std::free)> guard(fresh, &std::free);
    BoundedWriter w(fresh, estimate);
    std::size_t next = 0;
    try {
        // Walks the pattern exactly as the estimator did, so each conversion takes the same
        // argument in the same order.
        for (std::size_t i = 0; pattern[i];) {
            if (pattern[i] != u'%') {
                w.Put(pattern[i++]);
            } else if (pattern[i + 1] == u'%') {
                w.Put(u'%');
                i += 2;
            } else {
                ++i;
                const Conversion c = ParseConversion(pattern, i);
                FormatConversion(w, c, args, next);
            }
        }
    } catch (...) {
        // On any failure the old text is dropped and the exception passes on, while the guard
        // frees the partial buffer.
        Clear();
        throw;
    }
    // A %c of zero ends the text early, so the length is taken from the text itself.
    const std::size_t length = std::char_traits<char16_t>::length(fresh);
    // The capacity stays the estimate even when the text is shorter; the return value is the
    // estimate too, not the length.
    Adopt(guard.release(), estimate, length);
    return estimate;
}

}  // namespace dvx
