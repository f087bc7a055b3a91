// Throughput of the class library's hot paths, each next to a plain baseline over the same
// data: formatting against snprintf, appending against std::u16string, the digest against a
// direct OpenSSL call, and Base64 against a plain table codec, over 10 MB.
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "core/Base64.h"
#include "core/MD5.h"
#include "core/String.h"

namespace {

// 10 MB is 10485760 bytes, which is 3495253 groups of three with one byte left over, so every
// encoding here ends in "==".
constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

const std::vector<std::uint8_t>& TenMegabytes() {
    // Built once on the first call from mt19937 seeded with 1, so every benchmark and every run
    // gets the same bytes.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kTenMegabytes);
        std::mt19937 random(1);
        for (auto& x : b) x = static_cast<std::uint8_t>(random());
        return b;
    }();
    return bytes;
}

// The plain way to the same text: one OpenSSL call, then the hexadecimal digits.
void Baseline_OpenSslMD5(benchmark::State& state) {
    const auto& in = TenMegabytes();
    // 32 hexadecimal digits for MD5's 16 bytes, plus the terminator written at index 32.
    char hex[33];
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(in.data(), in.size(), digest, &length, EVP_md5(), nullptr) != 1) state.SkipWithError("digest failed");
        static constexpr char kHex[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            hex[2 * i] = kHex[digest[i] >> 4];
            hex[2 * i + 1] = kHex[digest[i] & 0xF];
        }
        hex[32] = '\0';
        benchmark::DoNotOptimize(hex);
    }
    // Bytes per iteration times the iteration count lets the library report throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Baseline_OpenSslMD5)->Unit(benchmark::kMillisecond);

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A plain table codec: three bytes to four characters, "=" fill.
std::size_t TableEncode(const std::uint8_t* in, std::size_t n, char16_t* out) {
    char16_t* o = out;
    std::size_t i = 0;
    // Each 24-bit group is split into four 6-bit indexes into kAlphabet.
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = static_cast<char16_t>(kAlphabet[v >> 18]);
        *o++ = static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
        *o++ = static_cast<char16_t>(kAlphabet[(v >> 6) & 63]);
        *o++ = static_cast<char16_t>(kAlphabet[v & 63]);
    }
    // A tail of one byte gives two characters and "==", and a tail of two bytes gives three
    // characters and "=".
    if (i < n) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (i + 1 < n ? std::uint32_t{in[i + 1]} << 8 : 0);
        *o++ = static_cast<char16_t>(kAlphabet[v >> 18]);
        *o++ = static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
        *o++ = i + 1 < n ? static_cast<char16_t>(kAlphabet[(v >> 6) & 63]) : u'=';
        *o++ = u'=';
    }
    // The number of characters written, which the caller's buffer must hold.
    return static_cast<std::size_t>(o - out);
}

// Its decoding: a 256-entry table, characters outside the alphabet skipped, "=" ends the data.
std::vector<std::uint8_t> TableDecode(std::u16string_view text) {
    // Every entry is -1 except the 64 alphabet characters, which map to their index.
    static const auto table = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        return t;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char16_t c : text) {
        if (c == u'=') break;
        // Characters at 256 or above are treated as outside the alphabet.
        const int v = c < 256 ? table[c] : -1;
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Leftover characters: two give 12 bits, shifted by 4 into one byte; three give 18 bits,
    // shifted by 10 for the first byte and by 2 for the second, with the cast keeping the low 8
    // bits. A single leftover character is dropped.
    if (count >= 2) out.push_back(static_cast<std::uint8_t>(bits >> (6 * count - 8)));
    if (count == 3) out.push_back(static_cast<std::uint8_t>(bits >> 2));
    return out;
}

void Baseline_TableBase64Encode(benchmark::State& state) {
    const auto& in = TenMegabytes();
    // Sized by the library's length function; TableEncode writes the padded length into it, so
    // that length must be at least as large.
    std::u16string out(dvx::Base64EncodedLength(in.size()), u'\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(TableEncode(in.data(), in.size(), out.data()));
        // Keeps the writes into out from being optimised away, since only the returned count is
        // otherwise used.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Baseline_TableBase64Encode)->Unit(benchmark::kMillisecond);

void Baseline_TableBase64Decode(benchmark::State& state) {
    const auto& in = TenMegabytes();
    std::u16string text(dvx::Base64EncodedLength(in.size()), u'\0');
    TableEncode(in.data(), in.size(), text.data());
    // Checked once before timing, so a codec that does not round-trip is reported instead of
    // timed.
    if (TableDecode(text) != in) state.SkipWithError("the table codec does not round-trip");
    for (auto _ : state) {
        // A new vector is allocated on each iteration, so its allocation is part of the figure.
        auto bytes = TableDecode(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Baseline_TableBase64Decode)->Unit(benchmark::kMillisecond);

void MD5Digest(benchmark::State& state) {
    const auto& in = TenMegabytes();
    dvx::String text;
    for (auto _ : state) {
        // The same String receives every digest, so only the first iteration can pay for its
        // growth.
        if (!dvx::MD5::Digest(in.data(), in.size(), text)) state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(text.Buffer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(MD5Digest)->Unit(benchmark::kMillisecond);

void Base64Encode(benchmark::State& state) {
    const auto& in = TenMegabytes();
    std::u16string out(dvx::Base64EncodedLength(in.size()), u'\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(dvx::Base64Encode(in.data(), in.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Base64Encode)->Unit(benchmark::kMillisecond);

void Base64Decode(benchmark::State& state) {
    const auto& in = TenMegabytes();
    std::u16string text(dvx::Base64EncodedLength(in.size()), u'\0');
    dvx::Base64Encode(in.data(), in.size(), text.data());
    for (auto _ : state) {
        auto bytes = dvx::Base64Decode(std::u16string_view(text));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Base64Decode)->Unit(benchmark::kMillisecond);

void FormatErrorText(benchmark::State& state) {
    const dvx::String title(u"Could not download the tickets.");
    const dvx::String detail(u"The server closed the connection before the answer was complete.");
    dvx::String s;
    for (auto _ : state) {
        s.Format(u"%s\nError: %s", title, detail);
        benchmark::DoNotOptimize(s.Buffer());
    }
}
BENCHMARK(FormatErrorText);

void FormatNumbers(benchmark::State& state) {
    dvx::String s;
    int minutes = 0;
    for (auto _ : state) {
        // Changes every iteration so that the formatted numbers differ each time.
        ++minutes;
        s.Format(u"%d mins (%.02f hrs)", minutes, minutes * 0.016666668f);
        benchmark::DoNotOptimize(s.Buffer());
    }
}
BENCHMARK(FormatNumbers);

void SnprintfNumbersBaseline(benchmark::State& state) {
    char buffer[64];
    int minutes = 0;
    for (auto _ : state) {
        ++minutes;
        // The float product is passed as double, which is what a float becomes as a variadic
        // argument anyway.
        std::snprintf(buffer, sizeof buffer, "%d mins (%.02f hrs)", minutes, static_cast<double>(minutes * 0.016666668f));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(SnprintfNumbersBaseline);

// Builds a text of 64 K pieces of 16 characters, as a long answer is assembled.
void StringAppend(benchmark::State& state) {
    const char16_t* piece = u"0123456789abcdef";
    for (auto _ : state) {
        // Created inside the loop so that growth from empty is timed every iteration.
        dvx::String s;
        for (int i = 0; i < 65536; ++i) s.Append(piece);
        benchmark::DoNotOptimize(s.Buffer());
    }
    // 65536 pieces of 16 UTF-16 characters at 2 bytes each, that is 2 MB per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 65536 * 32));
}
BENCHMARK(StringAppend)->Unit(benchmark::kMillisecond);

void U16StringAppendBaseline(benchmark::State& state) {
    const char16_t* piece = u"0123456789abcdef";
    for (auto _ : state) {
        std::u16string s;
        for (int i = 0; i < 65536; ++i) s.append(piece);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 65536 * 32));
}
BENCHMARK(U16StringAppendBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
