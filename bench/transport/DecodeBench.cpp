// Decoding a large compressed answer (digests, inflate, conversion) against a plain program's
// decode of the same bytes: both digests checked with direct OpenSSL calls and inflate into a
// buffer sized in advance from the header.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "core/Host.h"
#include "core/MD5.h"
#include "transport/AnswerDecoder.h"
#include "transport/LargeBuffer.h"

namespace {

using namespace DorvexMobile;

constexpr std::size_t kCompressedTarget = 20u * 1024 * 1024;

// Ticket-like XML: tags, numbers, prose from a small vocabulary with some non-ASCII text, and
// names and codes that compress poorly, for a ratio near that of real ticket answers.
std::string TicketText(std::size_t bytes) {
    static const char* words[] = {"printer", "the", "invoice", "caf\xC3\xA9", "login", "error", "please", "server",
                                  "r\xC3\xA9sum\xC3\xA9", "thanks", "update", "\xE2\x82\xAC" "20", "customer",
                                  "ticket", "reply", "mail", "n\xC3\xBC" "tzlich", "password", "monday", "again"};
    std::mt19937 random(7);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tickets>";
    for (int id = 1; text.size() < bytes; ++id) {
        text += "<ticket><id><![CDATA[" + std::to_string(id) + "]]></id><subject><![CDATA[";
        for (int w = 0; w < 6; ++w) text += std::string(words[random() % std::size(words)]) + " ";
        text += "]]></subject><post><contents><![CDATA[";
        const int length = 40 + static_cast<int>(random() % 200);
        for (int w = 0; w < length; ++w) {
            if (random() % 3 == 0) {
                for (int k = 3 + static_cast<int>(random() % 6); k > 0; --k) text += static_cast<char>('a' + random() % 26);
                text += ' ';
            } else {
                text += std::string(words[random() % std::size(words)]) + " ";
            }
        }
        text += "]]></contents><dateline>" + std::to_string(1100000000 + random() % 100000000) +
                "</dateline></post></ticket>";
    }
    return text + "</tickets>";
}

std::string Deflate(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

struct Answer {
    std::size_t textBytes = 0;
    std::string stream;  // the zlib stream alone
    RawAnswer raw;       // the framed answer as received
    std::string sentDigest, plainDigest;
};

// The digest of the bytes as lower-case hexadecimal, straight from OpenSSL.
std::string HexMD5(const void* bytes, std::size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes, length, digest, &size, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 0xF]};
    return hex;
}

const Answer& TwentyMegabyteAnswer() {
    static const Answer answer = [] {
        Answer a;
        // The text compresses a little more than 3:1.
        std::string text = TicketText(kCompressedTarget * 16 / 5);
        a.stream = Deflate(text);
        a.textBytes = text.size();
        dvx::String sent, plain;
        dvx::MD5::Digest(a.stream, sent);
        dvx::MD5::Digest(text, plain);
        const std::string frame = "compressed;" + sent.ToUtf8() + ";" + plain.ToUtf8() + ";" +
                                  std::to_string(a.stream.size()) + ";" + std::to_string(text.size()) + ";";
        a.raw.block.assign(frame.begin(), frame.end());
        a.raw.block.insert(a.raw.block.end(), a.stream.begin(), a.stream.end());
        a.raw.size = a.raw.block.size();
        a.raw.block.push_back(0);
        a.sentDigest = sent.ToUtf8();
        a.plainDigest = plain.ToUtf8();
        return a;
    }();
    return answer;
}

// The plain program's decode: the digest of the bytes as sent, inflate into a buffer sized from
// the header, the digest of the text. Prefaulted: the buffer is reused, so only the work is
// measured; Fresh: a new buffer each time, as a real answer needs, given the same huge-page hint
// the decoder gives its buffers.
void InflateInto(benchmark::State& state, bool fresh) {
    const Answer& answer = TwentyMegabyteAnswer();
    std::unique_ptr<Bytef[]> out(new Bytef[answer.textBytes]);
    std::memset(out.get(), 0, answer.textBytes);
    for (auto _ : state) {
        if (fresh) {
            out.reset(new Bytef[answer.textBytes]);
            AdviseLargeBuffer(out.get(), answer.textBytes);
        }
        if (HexMD5(answer.stream.data(), answer.stream.size()) != answer.sentDigest) state.SkipWithError("digest");
        uLongf size = answer.textBytes;
        if (uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(answer.stream.data()),
                       static_cast<uLong>(answer.stream.size())) != Z_OK) {
            state.SkipWithError("inflate failed");
        }
        if (HexMD5(out.get(), size) != answer.plainDigest) state.SkipWithError("digest");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.textBytes));
    state.counters["compressed_MB"] = static_cast<double>(answer.stream.size()) / 1e6;
    state.counters["text_MB"] = static_cast<double>(answer.textBytes) / 1e6;
}

void Baseline_DigestsAndInflatePrefaulted(benchmark::State& state) { InflateInto(state, false); }
void Baseline_DigestsAndInflateFresh(benchmark::State& state) { InflateInto(state, true); }

void DecodeAsUtf16(benchmark::State& state) {
    const Answer& answer = TwentyMegabyteAnswer();
    dvx::SilentHost host;
    for (auto _ : state) {
        RequestResult result;
        dvx::String text;
        DecodeAnswer(answer.raw, nullptr, nullptr, host, result, text);
        if (result.status != kRequestSuccess) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(text.Buffer());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.textBytes));
}

void DecodeAsUtf8(benchmark::State& state) {
    Answer& answer = const_cast<Answer&>(TwentyMegabyteAnswer());
    dvx::SilentHost host;
    for (auto _ : state) {
        // A compressed answer's block is only read, so it is lent and taken back.
        RawAnswer lent;
        lent.block.swap(answer.raw.block);
        lent.size = answer.raw.size;
        RequestResult result;
        AnswerBytes bytes;
        DecodeAnswer(std::move(lent), nullptr, nullptr, host, result, bytes);
        answer.raw.block.swap(lent.block);
        if (result.status != kRequestSuccess) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bytes.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.textBytes));
}

BENCHMARK(Baseline_DigestsAndInflatePrefaulted)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Baseline_DigestsAndInflateFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeAsUtf16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeAsUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
