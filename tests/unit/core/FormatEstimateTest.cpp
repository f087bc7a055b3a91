/*
 * Checks EstimateFormatLength against String::FormatArgs and against snprintf. A generator with a
 * fixed seed joins literal text, the conversions listed in the switch below and "%%" into
 * patterns, and feeds them edge-case and random arguments. Each estimate must be at least the
 * expected length, and FormatArgs must return that same estimate and produce exactly the expected
 * text. Two further tables cover flags, widths and precisions beyond those patterns, and patterns
 * that must be refused with an Exception while the target string stays unchanged.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Printers.h"
#include "core/Exception.h"
#include "core/String.h"

namespace dvx {
namespace {

// One piece of a pattern: its text, the argument it takes (if any) and what it must print.
struct Piece {
    std::u16string pattern;
    bool takesArgument = false;
    // Placeholder argument; it is pushed into args like any other.
    FormatArg argument{0};
    std::u16string expected;
};

// Widens each byte to one UTF-16 unit unchanged.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Formats one value with the C library, giving the text a conversion must match.
template <typename Value>
std::u16string Reference(const char* directive, Value value) {
    // %.02f of DBL_MAX needs 309 integer digits plus a sign and ".00", which fits in 512.
    char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof buffer, directive, value);
#pragma GCC diagnostic pop
    return Widen(buffer);
}

// Arguments from the edges of each type, mixed with random ones.
class ArgumentSource {
public:
    explicit ArgumentSource(unsigned seed) : random_(seed) {}

    int Int() {
        static constexpr int kEdges[] = {0, 1, -1, 9, 10, 99, 100, -9, -10, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
        // Chance consumes one draw and the index a second, so one call in three returns an edge
        // value.
        if (Chance()) return kEdges[random_() % std::size(kEdges)];
        return static_cast<int>(random_());
    }
    unsigned Unsigned() {
        static constexpr unsigned kEdges[] = {0u, 1u, 15u, 16u, 255u, 256u, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, UINT_MAX};
        if (Chance()) return kEdges[random_() % std::size(kEdges)];
        return static_cast<unsigned>(random_());
    }
    double Double() {
        // Edges include negative zero, values either side of the rounding point of %.02f,
        // subnormals, infinities, NaN, and a float widened to double.
        static const double kEdges[] = {0.0, -0.0, 0.005, 0.004999, -0.005, 1.0, 9.995, 99.999, 1e15, -1e15,
                                        DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, HUGE_VAL,
                                        -HUGE_VAL, std::nan(""), 1e308, 123456789.987654321, 0.1f};
        if (Chance()) return kEdges[random_() % std::size(kEdges)];
        std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
        std::uniform_int_distribution<int> exponent(-320, 308);
        // Exponents from -320 to 308 reach subnormals below DBL_MIN; a mantissa above about 1.8
        // times 1e308 overflows to infinity.
        return mantissa(random_) * std::pow(10.0, exponent(random_));
    }
    std::u16string Wide() {
        std::u16string text(random_() % 40, u'\0');
        // Values run from 1 to 0xFFFF and never 0, so the terminator of c_str is the only zero the
        // formatter sees.
        for (auto& ch : text) ch = static_cast<char16_t>(1 + random_() % 0xFFFF);  // surrogates too
        return text;
    }
    std::string Narrow() {
        std::string bytes(random_() % 40, '\0');
        // Bytes run from 1 to 255, so the string ends only at its terminator.
        for (auto& b : bytes) b = static_cast<char>(1 + random_() % 255);  // invalid UTF-8 too
        return bytes;
    }
    std::u16string Literal() {
        std::u16string text(random_() % 4, u'\0');
        // Codes 32 to 121 include '%', which the next line removes so a literal never starts a
        // conversion.
        for (auto& ch : text) ch = static_cast<char16_t>(u' ' + random_() % 90);
        std::erase(text, u'%');
        return text;
    }
    std::size_t Below(std::size_t n) { return random_() % n; }

private:
    bool Chance() { return random_() % 3 == 0; }
    std::mt19937 random_;
};

TEST(FormatEstimate, NeverUnderestimatesTheSystemsPatterns) {
    // A fixed seed makes any failing pattern repeat exactly.
    ArgumentSource source(20260613);
    // Storage that outlives the pieces pointing into it.
    std::vector<std::u16string> wides;
    std::vector<std::string> narrows;
    // Pieces keep c_str pointers into these vectors; at most 20000 * 4 = 80000 pushes stay within
    // the reserved capacity, so no reallocation moves short strings.
    wides.reserve(100000);
    narrows.reserve(100000);

    auto conversion = [&](std::size_t which) -> Piece {
        switch (which) {
            case 0: {
                // One %s in ten gets a null pointer, which must print as nothing.
                if (source.Below(10) == 0) return {u"%s", true, FormatArg(static_cast<const char16_t*>(nullptr)), u""};
                wides.push_back(source.Wide());
                return {u"%s", true, FormatArg(wides.back().c_str()), wides.back()};
            }
            case 1: {
                narrows.push_back(source.Narrow());
                // %S takes narrow UTF-8 and must print what FromUtf8 makes of it, invalid bytes
                // included.
                return {u"%S", true, FormatArg(narrows.back().c_str()), FromUtf8(narrows.back())};
            }
            case 2: { const int v = source.Int(); return {u"%d", true, FormatArg(v), Reference("%d", v)}; }
            case 3: { const unsigned v = source.Unsigned(); return {u"%u", true, FormatArg(v), Reference("%u", v)}; }
            case 4: { const int v = source.Int(); return {u"%02d", true, FormatArg(v), Reference("%02d", v)}; }
            case 5: { const int v = source.Int(); return {u"%04d", true, FormatArg(v), Reference("%04d", v)}; }
            case 6: { const unsigned v = source.Unsigned(); return {u"%02x", true, FormatArg(v), Reference("%02x", v)}; }
            case 7: { const unsigned v = source.Unsigned(); return {u"%08X", true, FormatArg(v), Reference("%08X", v)}; }
            case 8: { const double v = source.Double(); return {u"%.02f", true, FormatArg(v), Reference("%.02f", v)}; }
            // Below(10) yields 0 to 9, so this branch is case 9.
            default: { const double v = source.Double(); return {u"%12.12e", true, FormatArg(v), Reference("%12.12e", v)}; }
        }
    };

    for (int round = 0; round < 20000; ++round) {
        std::u16string pattern, expected;
        std::vector<FormatArg> args;
        // Between one and four conversions per pattern.
        const std::size_t conversions = 1 + source.Below(4);
        for (std::size_t k = 0; k < conversions; ++k) {
            const std::u16string literal = source.Literal();
            pattern += literal;
            expected += literal;
            const Piece piece = conversion(source.Below(10));
            pattern += piece.pattern;
            expected += piece.expected;
            args.push_back(piece.argument);
            if (source.Below(4) == 0) {  // "%%" after a conversion
                pattern += u"%%";
                expected += u"%";
            }
        }
        const std::size_t estimate = EstimateFormatLength(pattern.c_str(), args);
        ASSERT_GE(estimate, expected.size()) << ToUtf8(pattern);
        // The target starts non-empty, so any leftover of the old text would break the exact
        // match.
        String s(u"previous");
        ASSERT_EQ(s.FormatArgs(pattern.c_str(), args), estimate);
        ASSERT_EQ(s.View(), expected) << ToUtf8(pattern);
    }
}

TEST(FormatEstimate, WideFieldsAndFlagsStillFit) {
    // Beyond the system's own patterns: every flag, widths and precisions far past a scratch
    // buffer, and the largest values.
    const struct {
        const char16_t* pattern;
        FormatArg argument;
    } cases[] = {
        {u"%4000.4000f", DBL_MAX},  {u"%-300.300e", -DBL_MAX}, {u"%+ #0300.200x", 0xFFFFFFFFu},
        {u"%#o", 8u},               {u"%#.0o", 0u},            {u"%.0d", 0},
        {u"% d", INT_MAX},          {u"%+d", INT_MIN},         {u"%-20.3s", u"abcdef"},
        {u"%.1S", "\xF0\x9F\x98\x80"}, {u"%300c", u'x'},       {u"%hd", 70000},
        {u"%hu", -1},               {u"%I64d", LLONG_MIN},     {u"%I64u", ULLONG_MAX},
        {u"%g", 1e-300},            {u"%G", -HUGE_VAL},        {u"%p", static_cast<const void*>(nullptr)},
    };
    for (const auto& c : cases) {
        const FormatArg args[] = {c.argument};
        const std::size_t estimate = EstimateFormatLength(c.pattern, args);
        String s;
        // No expected text here: the call must not throw, and the estimate must cover what it
        // wrote.
        ASSERT_NO_THROW(s.FormatArgs(c.pattern, args)) << ToUtf8(c.pattern);
        EXPECT_GE(estimate, s.Length()) << ToUtf8(c.pattern);
    }
}

TEST(FormatEstimate, RefusesWhatItCannotFormatSafely) {
    const struct {
        const char16_t* pattern;
        std::vector<FormatArg> args;
    } cases[] = {
        {u"%d %d", {FormatArg(1)}},        // too few arguments
        {u"%n", {FormatArg(0)}},           // would write through an argument
        {u"%d", {FormatArg(u"text")}},     // a text for a number
        {u"%s", {FormatArg(5)}},           // a number for a text
        {u"%5000d", {FormatArg(1)}},       // a field wider than any pattern needs
        {u"%", {}},                        // a pattern ending inside a conversion
        {u"%y", {FormatArg(1)}},
    };
    for (const auto& c : cases) {
        // Seeded text that must survive each refusal.
        String s(u"kept");
        try {
            s.FormatArgs(c.pattern, c.args);
            // Reached only if the pattern was accepted.
            ADD_FAILURE() << "accepted " << ToUtf8(c.pattern);
        } catch (const Exception& e) {
            EXPECT_EQ(String(e.GetMessage()), u"Invalid format string") << ToUtf8(c.pattern);
            // Every refusal reports the same line, the one FormatTest also checks.
            EXPECT_EQ(e.GetLine(), 564);
            EXPECT_EQ(s, u"kept");  // refused before the old text was freed
        }
    }
}

}  // namespace
}  // namespace dvx
