// The chunked inflate and the collectors it feeds: the UTF-8 to UTF-16 decoding that must read a
// character split between two chunks whole, and the byte collector that makes room as the text
// comes and must stop at its ceiling.
//
// Input: a control byte, then the bytes. Control & 1 == 0: the bytes are inflated text, cut into
// chunks at the positions that the cut bytes give, and decoded into a buffer of a chosen size.
// Control & 1 == 1: the bytes are a zlib stream, inflated with a declared length taken from the
// next two bytes (the byte collector's ceiling; it starts with room for half of it) into both
// collectors at once. Control & 2: the cancel event is already set.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Event.h"
#include "core/String.h"
#include "transport/AnswerBytes.h"
#include "transport/ZLibInflate.h"
#include "transport/ZLibXMLProcessor.h"

namespace {

using namespace DorvexMobile;

// The decoded text must be FromUtf8's, whatever the chunks: that is the one decoder of the
// project. A buffer too small may refuse, but never shows a different text.
void CheckText(const std::vector<char16_t>& target, std::size_t written, std::string_view utf8) {
    const std::u16string expected = dvx::FromUtf8(utf8);
    DVX_FUZZ_CHECK(std::u16string_view(target.data(), written) == expected);
    if (written < target.size()) DVX_FUZZ_CHECK(target[written] == u'\0');
}

void DecodeInChunks(dvx::fuzz::Input& input) {
    std::vector<std::size_t> cuts(input.Byte() % 8);
    for (auto& cut : cuts) cut = input.Word();
    const bool roomy = input.Byte() % 4 != 0;
    const std::size_t shortBy = input.Byte() % 8;
    const std::string_view text = input.Rest();
    for (auto& cut : cuts) cut = text.empty() ? 0 : cut % (text.size() + 1);
    cuts.push_back(text.size());
    std::sort(cuts.begin(), cuts.end());

    // Exactly sized, so the sanitizers see any write past it.
    const std::size_t capacity = roomy ? text.size() + 1 : text.size() > shortBy ? text.size() - shortBy : 0;
    std::vector<char16_t> target(capacity, u'\x7777');
    ZLibXMLProcessor processor(target.data(), target.size());
    std::size_t from = 0;
    bool ok = true;
    for (const std::size_t cut : cuts) {
        ok = processor.ProcessChunk(reinterpret_cast<const std::uint8_t*>(text.data()) + from,
                                    static_cast<std::uint32_t>(cut - from), static_cast<std::uint32_t>(from));
        if (!ok) break;
        from = cut;
    }
    if (ok) ok = processor.Finish();
    // Never more UTF-16 units than UTF-8 bytes: a buffer one longer than the bytes always does.
    if (roomy) DVX_FUZZ_CHECK(ok);
    if (ok) CheckText(target, processor.Written(), text);
}

// Hands every chunk to both collectors, as one download would to either.
class BothCollectors : public dvx::ZLibChunkProcessor {
public:
    BothCollectors(ZLibByteProcessor& bytes, ZLibXMLProcessor& text) : bytes_(bytes), text_(text) {}
    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override {
        DVX_FUZZ_CHECK(offset == seen_);
        seen_ += count;
        if (!bytes_.ProcessChunk(bytes, count, offset)) return false;
        // The text collector has one unit more room than the byte collector has bytes.
        DVX_FUZZ_CHECK(text_.ProcessChunk(bytes, count, offset));
        return true;
    }

private:
    ZLibByteProcessor& bytes_;
    ZLibXMLProcessor& text_;
    std::uint32_t seen_ = 0;
};

class CountingSink : public dvx::ZLibEventSink {
public:
    void OnInflateError(const dvx::String&) override { ++errors; }
    void OnInflateProgress(std::uint32_t done, std::uint32_t expected, std::uint32_t) override {
        DVX_FUZZ_CHECK(done >= last);
        DVX_FUZZ_CHECK(expected == 0 || expected == declared);
        last = done;
    }
    std::uint32_t declared = 0;
    std::uint32_t last = 0;
    int errors = 0;
};

void Inflate(dvx::fuzz::Input& input, const dvx::Event& cancel) {
    const std::uint16_t declared = input.Word();
    const std::string_view stream = input.Rest();
    AnswerBytes bytes;
    bytes.Allocate(declared / 2);
    std::vector<char16_t> text(std::size_t{declared} + 1, u'\x7777');
    ZLibByteProcessor byteCollector(bytes, declared);
    ZLibXMLProcessor textCollector(text.data(), text.size());
    BothCollectors both(byteCollector, textCollector);
    CountingSink sink;
    sink.declared = declared;
    bool canceled = false;
    const bool ok = dvx::InflateChunks(reinterpret_cast<const std::uint8_t*>(stream.data()),
                                       static_cast<std::uint32_t>(stream.size()), both, declared, &cancel, &sink,
                                       canceled);
    if (declared == 0) DVX_FUZZ_CHECK(!ok);
    DVX_FUZZ_CHECK(byteCollector.Written() <= declared);
    if (!ok || canceled) return;
    DVX_FUZZ_CHECK(sink.errors == 0);
    DVX_FUZZ_CHECK(textCollector.Finish());
    CheckText(text, textCollector.Written(), std::string_view(bytes.Data(), byteCollector.Written()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dvx::fuzz::Input input(data, size);
    const std::uint8_t control = input.Byte();
    const dvx::Event cancel((control & 2) != 0);
    if (control & 1) Inflate(input, cancel);
    else DecodeInChunks(input);
    return 0;
}
