// The answer framing and its decoding: the header, the digest check, the inflate or the plain
// body, into both the UTF-16 and the UTF-8 form of the text.
//
// Input: a control byte, then bytes. Control & 3: 0 the bytes are the answer as received; 1 a
// plain body and 2 a compressed body, under a header written here with matching digests (a
// fuzzer cannot forge an MD5) and the declared uncompressed length taken from the next two bytes.
// Control & 4: the cancel event is already set. Control & 8: the next two bytes give the
// ceiling of the answer's size (before the declared length). Control & 16: both numbers count
// in 16-byte units, so that a megabyte is declared for a few bytes.
#include <cstdint>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "core/Event.h"
#include "core/Host.h"
#include "core/MD5.h"
#include "transport/AnswerDecoder.h"

namespace {

using namespace DorvexMobile;

std::string Digest(std::string_view bytes) {
    dvx::String text;
    DVX_FUZZ_CHECK(dvx::MD5::Digest(bytes, text));
    return text.ToUtf8();
}

// As the request procedure leaves it: the bytes and a zero byte behind them.
RawAnswer Received(std::string_view bytes) {
    RawAnswer raw;
    raw.block.assign(bytes.begin(), bytes.end());
    raw.block.push_back(0);
    raw.size = bytes.size();
    return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dvx::fuzz::Input input(data, size);
    const std::uint8_t control = input.Byte();
    const int unit = control & 16 ? 4 : 0;
    const std::uint64_t ceiling = control & 8 ? std::uint64_t{input.Word()} << unit : kNoAnswerCeiling;
    std::string answer;
    if ((control & 3) == 0) {
        answer = input.Rest();
    } else {
        const bool compressed = (control & 3) == 2;
        const std::uint32_t declared = std::uint32_t{input.Word()} << unit;
        const std::string_view body = input.Rest();
        const std::string digest = Digest(body);
        answer = std::string(compressed ? "compressed;" : "uncompressed;") + digest + ";" + digest + ";" +
                 std::to_string(body.size()) + ";" + std::to_string(compressed ? declared : body.size()) + ";";
        answer += body;
    }
    dvx::Event cancel((control & 4) != 0);
    dvx::SilentHost host;

    RequestResult wide;
    dvx::String text;
    DecodeAnswer(Received(answer), &cancel, nullptr, host, wide, text, ceiling);

    RequestResult narrow;
    AnswerBytes bytes;
    DecodeAnswer(Received(answer), &cancel, nullptr, host, narrow, bytes, ceiling);

    // The UTF-8 form is always followed by a zero byte, for a parser working in place.
    DVX_FUZZ_CHECK(bytes.Data()[bytes.Size()] == '\0');
    // Whatever fits as UTF-8 bytes fits as UTF-16 (never more units than bytes), and both forms
    // read the same characters. The UTF-16 text ends at its first zero character.
    if (narrow.Succeeded() || narrow.status == kRequestSessionExpired || narrow.status == kRequestAuthenticationFailed) {
        const std::u16string expected = dvx::FromUtf8(bytes.View());
        const std::u16string_view untilZero = std::u16string_view(expected).substr(0, expected.find(u'\0'));
        DVX_FUZZ_CHECK(text.View() == untilZero);
        if (untilZero.size() == expected.size()) DVX_FUZZ_CHECK(wide.status == narrow.status);
        else DVX_FUZZ_CHECK(wide.Succeeded() || wide.status == kRequestSessionExpired ||
                            wide.status == kRequestAuthenticationFailed);
    }
    if (narrow.Canceled()) DVX_FUZZ_CHECK(wide.Canceled());
    // Nothing larger than the ceiling is ever held.
    DVX_FUZZ_CHECK(bytes.Size() <= ceiling && text.Length() <= ceiling);
    return 0;
}
