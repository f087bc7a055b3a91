// Throughput of the class library's hot paths, each next to a plain baseline over the same
// data: formatting against snprintf, appending against std::u16string, the digest and the
// encoders over 10 MB against a byte copy loop.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Base64.h"
#include "core/MD5.h"
#include "core/String.h"

namespace {

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

const std::vector<std::uint8_t>& TenMegabytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kTenMegabytes);
        std::mt19937 random(1);
        for (auto& x : b) x = static_cast<std::uint8_t>(random());
        return b;
    }();
    return bytes;
}

void CopyLoop(benchmark::State& state) {
    const auto& in = TenMegabytes();
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(CopyLoop)->Unit(benchmark::kMillisecond);

void MD5Digest(benchmark::State& state) {
    const auto& in = TenMegabytes();
    dvx::String text;
    for (auto _ : state) {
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
        std::snprintf(buffer, sizeof buffer, "%d mins (%.02f hrs)", minutes, static_cast<double>(minutes * 0.016666668f));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(SnprintfNumbersBaseline);

// Builds a text of 64 K pieces of 16 characters, as a long answer is assembled.
void StringAppend(benchmark::State& state) {
    const char16_t* piece = u"0123456789abcdef";
    for (auto _ : state) {
        dvx::String s;
        for (int i = 0; i < 65536; ++i) s.Append(piece);
        benchmark::DoNotOptimize(s.Buffer());
    }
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
