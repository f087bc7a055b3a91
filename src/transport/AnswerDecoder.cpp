/*
 * Decodes a received answer through one template, Decode, into one of two text forms. Decode reads
 * the TALVO header, refuses an uncompressed length past the ceiling, checks the body's MD5,
 * inflates a compressed body or takes a plain one, and last maps the whole texts "-1" and "-2" to
 * their statuses. Utf16Target writes UTF-16 into a dvx::String through ZLibXMLProcessor.
 * Utf8Target keeps the UTF-8 bytes in AnswerBytes and takes over the received block for a plain
 * body. DecodeGuarded turns dvx::Exception and std::bad_alloc into result statuses.
 */
#include "transport/AnswerDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/Exception.h"
#include "core/MD5.h"
#include "transport/AnswerCeiling.h"
#include "transport/LargeBuffer.h"
#include "transport/NetworkException.h"
#include "transport/TALVOHeader.h"
#include "transport/ZLibXMLProcessor.h"

namespace DorvexMobile {
namespace {

constexpr const char16_t* kInvalidHeaderText =
    u"Received trashed response from server (invalid header)!\n\nData: (%S)";
constexpr const char16_t* kCompressedMismatchText =
    u"The locally computed MD5-sum for received zlib-compressed data does not match the sum sent by "
    u"the server.\n\nLocal: %s\nRemote: %s\n\nData: (%S)";
constexpr const char16_t* kPlainMismatchText =
    u"The locally computed MD5-sum for received un-compressed data does not match the sum sent by "
    u"the server.\n\nLocal: %s\nRemote: %s\n\nData: (%S)";
constexpr const char16_t* kInflateFailedText = u"An error occurred while decompressing zlib-compressed data.";

// Inflated text into an answer's String that has room for the length the header gave; a text
// longer than that gets more room, up to ceiling bytes of it, and fails past it.
class GrowingText : public dvx::ZLibChunkProcessor {
public:
    // room counts char16_t units with the zero included. The decoder writes straight into text's
    // buffer until ProcessChunk moves the text to a larger one.
    GrowingText(dvx::String& text, std::size_t room, std::uint64_t ceiling)
        : text_(text), room_(room), ceiling_(ceiling), decoder_(text.Buffer(), room) {}

    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override {
        // Counted in 64 bits, so the sum of two 32-bit values cannot wrap before it meets the
        // ceiling.
        const std::uint64_t total = std::uint64_t{offset} + count;
        if (total > ceiling_) {
            // The flag lets Decode tell this refusal from a damaged stream: it reports
            // SetAnswerTooLarge instead of the inflate failure.
            passedCeiling_ = true;
            return false;
        }
        // Never more characters than bytes: room for every byte so far and the zero behind them
        // always does. Twice as much each time, so that the text is copied a few times at most.
        if (total + 1 > room_) {
            // One unit more than the ceiling leaves room for the zero behind ceiling bytes. The
            // guard stops ceiling + 1 from wrapping when ceiling is kNoAnswerCeiling.
            const std::uint64_t most = ceiling_ < UINT64_MAX ? ceiling_ + 1 : ceiling_;
            // For example, the header said 100, so room is 101, and total reaches 150: max(151,
            // min(202, most)) is 202. With a ceiling of 160, most is 161, and the result is
            // max(151, 161) = 161.
            const auto larger =
                static_cast<std::size_t>(std::max<std::uint64_t>(total + 1, std::min<std::uint64_t>(room_ * 2, most)));
            dvx::String grown;
            if (!grown.Allocate(larger)) return false;
            // Only what the decoder has written so far is copied, in char16_t units, so the copy
            // grows with the text and not with the room.
            std::memcpy(grown.Buffer(), text_.Buffer(), decoder_.Written() * sizeof(char16_t));
            text_ = std::move(grown);
            room_ = larger;
            // Without this the decoder would keep writing into the buffer the String had before
            // the move.
            decoder_.Retarget(text_.Buffer(), room_);
        }
        return decoder_.ProcessChunk(bytes, count, offset);
    }
    // Inflate calls this only after InflateChunks succeeded and nothing was canceled.
    bool Finish() { return decoder_.Finish(); }
    bool PassedCeiling() const noexcept { return passedCeiling_; }

private:
    dvx::String& text_;
    std::size_t room_;
    std::uint64_t ceiling_;
    ZLibXMLProcessor decoder_;
    bool passedCeiling_ = false;
};

// The decoded text as UTF-16, in the caller's String.
class Utf16Target {
public:
    explicit Utf16Target(dvx::String& text) : text_(text) {}

    // One unit more than length for the zero. The advice is given in bytes, two per char16_t.
    bool ReserveInflated(std::uint32_t length) {
        if (!text_.Allocate(std::size_t{length} + 1)) return false;
        AdviseLargeBuffer(text_.Buffer(), (std::size_t{length} + 1) * sizeof(char16_t));
        return true;
    }
    bool ReservePlain(std::uint32_t length) { return text_.Allocate(std::size_t{length} + 1); }
    bool Inflate(const TALVOHeader& header, std::uint64_t ceiling, const dvx::Event* cancel, dvx::ZLibEventSink* sink,
                 bool& canceled, bool& passedCeiling) {
        // The header's length only starts the room; GrowingText enlarges it up to the ceiling.
        GrowingText processor(text_, std::size_t{header.uncompressedLength} + 1, ceiling);
        // A canceled inflate can still return true here without Finish; Decode then reads canceled
        // and sets the canceled status.
        const bool inflated = dvx::InflateChunks(header.body, header.sentLength, processor, header.uncompressedLength,
                                                 cancel, sink, canceled) &&
                              (canceled || processor.Finish());
        passedCeiling = processor.PassedCeiling();
        return inflated;
    }
    // The whole plain body goes in as one chunk. Decode reads a result of 0 as failure, so a plain
    // body of length 0 ends as kRequestFailed.
    std::size_t TakePlain(RawAnswer&, const TALVOHeader& header) {
        ZLibXMLProcessor processor(text_.Buffer(), std::size_t{header.uncompressedLength} + 1);
        if (!processor.ProcessChunk(header.body, header.uncompressedLength, 0) || !processor.Finish()) return 0;
        return processor.Written();
    }
    // Compares only as far as the short refusal texts go: the answer may be megabytes long.
    bool Is(const char16_t* text) const {
        // The loop stops at text's zero. A shorter answer meets its own zero first, which differs
        // from text's character there. For example, "-12" against "-1" matches two characters,
        // then answer[2] is '2' and not zero, so the result is false.
        const char16_t* answer = text_.c_str();
        std::size_t i = 0;
        for (; text[i] != u'\0'; ++i) {
            if (answer[i] != text[i]) return false;
        }
        return answer[i] == u'\0';
    }

private:
    dvx::String& text_;
};

// The decoded text as the server's UTF-8 bytes.
class Utf8Target {
public:
    explicit Utf8Target(AnswerBytes& bytes) : bytes_(bytes) {}

    // Allocate raises std::bad_alloc; turning that into false lets Decode report
    // kRequestOutOfMemory, as it does for the UTF-16 form.
    bool ReserveInflated(std::uint32_t length) {
        try {
            bytes_.Allocate(length);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // A plain answer needs no block of its own: it stays where it was received.
    bool ReservePlain(std::uint32_t) { return true; }
    bool Inflate(const TALVOHeader& header, std::uint64_t ceiling, const dvx::Event* cancel, dvx::ZLibEventSink* sink,
                 bool& canceled, bool& passedCeiling) {
        // The size is set from what the processor wrote even when the inflate fails or is
        // canceled.
        ZLibByteProcessor processor(bytes_, ceiling);
        const bool inflated = dvx::InflateChunks(header.body, header.sentLength, processor, header.uncompressedLength,
                                                 cancel, sink, canceled);
        bytes_.SetSize(processor.Written());
        passedCeiling = processor.PassedCeiling();
        return inflated;
    }
    std::size_t TakePlain(RawAnswer& raw, const TALVOHeader& header) {
        // The body's place inside the block. Adopt keeps the block and shows uncompressedLength
        // bytes from there.
        const auto offset = static_cast<std::size_t>(header.body - raw.Data());
        bytes_.Adopt(std::move(raw.block), offset, header.uncompressedLength);
        // raw no longer holds its block, so its size is set to 0 to match.
        raw.size = 0;
        return bytes_.Size();
    }
    // Each byte is compared as an unsigned value with one UTF-16 unit, which fits the ASCII
    // refusal texts. Unequal lengths fail before any byte is looked at.
    bool Is(const char16_t* text) const {
        const std::string_view view = bytes_.View();
        const std::u16string_view wanted(text);
        if (view.size() != wanted.size()) return false;
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (static_cast<unsigned char>(view[i]) != wanted[i]) return false;
        }
        return true;
    }

private:
    AnswerBytes& bytes_;
};

// Gives the %S of the failure texts something to print even when nothing was received.
const char* RawText(const RawAnswer& raw) {
    return raw.block.empty() ? "" : reinterpret_cast<const char*>(raw.Data());
}

// A null event is never set. On a set event this also sets the result, so Decode just returns.
bool Canceled(const dvx::Event* cancel, RequestResult& result) {
    if (!cancel || !cancel->IsSet()) return false;
    result.SetCanceled();
    return true;
}

// local is cleared when no digest could be taken, so the mismatch text then shows an empty local
// sum.
bool DigestMatches(const std::uint8_t* bytes, std::uint32_t length, const dvx::String& expected, dvx::String& local) {
    if (!dvx::MD5::Digest(bytes, length, local)) {
        local.Clear();
        return false;
    }
    return local == expected;
}

void ReportMismatch(RequestResult& result, const char16_t* pattern, const dvx::String& local,
                    const dvx::String& remote, const RawAnswer& raw) {
    dvx::String text;
    text.Format(pattern, local.c_str(), remote.c_str(), RawText(raw));
    result.Set(kRequestChecksumMismatch, 0, text);
}

// The order is fixed: header, ceiling, digest, room, text, refusal texts. Any failure sets the
// result and returns, and the cancel event is tested before each costly step. Because the ceiling
// is checked before any room is made, a forged length cannot force a large allocation.
template <typename Target>
void Decode(RawAnswer& raw, const dvx::Event* cancel, dvx::ZLibEventSink* sink, dvx::Host& host,
            std::uint64_t ceiling, RequestResult& result, Target& target) {
    TALVOHeader header;
    // Nothing received counts as an invalid header. The text quotes the raw data.
    if (raw.block.empty() || !header.Parse(raw.Data(), raw.size)) {
        dvx::String text;
        text.Format(kInvalidHeaderText, RawText(raw));
        result.Set(kRequestInvalidHeader, 0, text);
        return;
    }
    // A few compressed bytes may claim gigabytes once inflated; nothing is set aside for that.
    if (header.uncompressedLength > ceiling) {
        SetAnswerTooLarge(result, ceiling);
        return;
    }
    dvx::String local;
    // A compressed body's digest covers the sentLength bytes as sent; a plain body's covers
    // uncompressedLength bytes with the uncompressed digest.
    if (header.compressed) {
        if (Canceled(cancel, result)) return;
        if (!DigestMatches(header.body, header.sentLength, header.sentDigest, local)) {
            ReportMismatch(result, kCompressedMismatchText, local, header.sentDigest, raw);
            return;
        }
        if (Canceled(cancel, result)) return;
        if (!target.ReserveInflated(header.uncompressedLength)) {
            result.Set(kRequestOutOfMemory, ENOMEM, dvx::AllocationFailureText(header.uncompressedLength));
            return;
        }
        // The header's length sized the text; the text may still be shorter or longer.
        bool canceled = false, passedCeiling = false;
        // After a failed inflate, passedCeiling chooses between the too-large text and the plain
        // inflate failure.
        if (!target.Inflate(header, ceiling, cancel, sink, canceled, passedCeiling)) {
            if (passedCeiling) SetAnswerTooLarge(result, ceiling);
            else result.Set(kRequestFailed, 0, kInflateFailedText);
            return;
        }
        // InflateChunks can return true when canceled, so the flag is read only after success.
        if (canceled) {
            result.SetCanceled();
            return;
        }
        result.SetSucceeded();
    } else {
        if (Canceled(cancel, result)) return;
        if (!DigestMatches(header.body, header.uncompressedLength, header.uncompressedDigest, local)) {
            ReportMismatch(result, kPlainMismatchText, local, header.uncompressedDigest, raw);
            return;
        }
        if (!target.ReservePlain(header.uncompressedLength)) {
            // The box names length + 1 bytes, the text and its zero; for a length of 1000 it says
            // 1001. The result's own message stays empty.
            dvx::ShowError(host, dvx::AllocationFailureText(std::uint64_t{header.uncompressedLength} + 1));
            result.Set(kRequestOutOfMemory, ENOMEM, dvx::String());
            return;
        }
        if (Canceled(cancel, result)) return;
        // An empty result is taken as a conversion failure.
        if (target.TakePlain(raw, header) == 0) {
            result.Set(kRequestFailed, 0, dvx::String());
            return;
        }
        result.SetSucceeded();
    }
    // Runs only after success and replaces that status. Only the whole text "-1" or "-2" matches,
    // never a longer answer that starts with it.
    if (target.Is(u"-1")) result.Set(kRequestSessionExpired, 1, u"The session has expired.");
    else if (target.Is(u"-2")) result.Set(kRequestAuthenticationFailed, 2, u"Authentication has failed.");
}

// The target is taken by forwarding reference so that a temporary target can be passed. Only
// dvx::Exception and std::bad_alloc are caught here.
template <typename Target>
void DecodeGuarded(RawAnswer& raw, const dvx::Event* cancel, dvx::ZLibEventSink* sink, dvx::Host& host,
                   std::uint64_t ceiling, RequestResult& result, Target&& target) {
    try {
        Decode(raw, cancel, sink, host, ceiling, result, target);
    } catch (const dvx::Exception& e) {
        result.Set(kRequestFailed, e.GetCode(), e.GetMessage());
    } catch (const std::bad_alloc&) {
        result.Set(kRequestOutOfMemory, ENOMEM, dvx::String());
    }
}

}  // namespace

// Picks the pattern and the remote digest by compression, just as Decode does, so a mismatch found
// elsewhere reads the same.
void SetDigestMismatch(RequestResult& result, const TALVOHeader& header, const dvx::String& local,
                       const RawAnswer& raw) {
    ReportMismatch(result, header.compressed ? kCompressedMismatchText : kPlainMismatchText, local,
                   header.compressed ? header.sentDigest : header.uncompressedDigest, raw);
}

void DecodeAnswer(const RawAnswer& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                  dvx::Host& host, RequestResult& result, dvx::String& answer, std::uint64_t ceiling) {
    // Cleared first, so a failure before any text is written leaves the answer empty.
    answer.Clear();
    // The UTF-16 form never takes the block over, so the raw answer stays as it was.
    DecodeGuarded(const_cast<RawAnswer&>(raw), cancel, inflateSink, host, ceiling, result, Utf16Target(answer));
}

void DecodeAnswer(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink, dvx::Host& host,
                  RequestResult& result, AnswerBytes& answer, std::uint64_t ceiling) {
    answer.Clear();
    // raw is passed as an lvalue, but Utf8Target may move its block away for a plain body.
    DecodeGuarded(raw, cancel, inflateSink, host, ceiling, result, Utf8Target(answer));
}

}  // namespace DorvexMobile
