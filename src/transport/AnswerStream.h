#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Host.h"
#include "transport/AnswerBytes.h"
#include "transport/AnswerDecoder.h"
#include "transport/RawAnswer.h"
#include "transport/RequestResult.h"
#include "transport/TALVOHeader.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// A received answer whose text is read piece by piece, so that the ticket download never holds
// its whole inflated text. Only the received bytes are held, in memory or, for a large answer,
// in its spool file; a compressed body is inflated as it is read. Whatever cannot be read this
// way (an unreadable header, a body whose digest as sent does not match, a length the decoder
// refuses, a text too short to be more than one of the server's short refusals) is decoded at
// once exactly as DecodeAnswer does, with the same result. Whether a compressed text is short is
// told by the text itself: its beginning is inflated when the answer is opened.
//
// The body's digest is checked (as the decoder checks it) before any text is read; the text is
// not verified until it has all been read: Verified then says the inflate reached the stream's
// end and zlib's checksum held. The header's uncompressed length does not judge the text (only
// the decoder sizes its buffer by it); the ceiling does: a text inflating past it fails. A
// reader must not commit anything it read before Verified is true.
class AnswerStream {
public:
    // largestPiece bounds what one Read gives, whatever it is asked for.
    explicit AnswerStream(std::size_t largestPiece = SIZE_MAX);
    ~AnswerStream();
    AnswerStream(const AnswerStream&) = delete;
    AnswerStream& operator=(const AnswerStream&) = delete;

    // Takes over the received answer; sets the result as DecodeAnswer would for a failure found
    // before the text is read, success otherwise.
    void Open(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink, dvx::Host& host,
              RequestResult& result, std::uint64_t ceiling = kNoAnswerCeiling);

    // Writes the next bytes of text into into, at most limit of them; the number written, 0 once
    // the text is over or cannot be inflated (Failed).
    std::size_t Read(char* into, std::size_t limit);
    // The same appended to out. False when nothing more came.
    bool Read(std::string& out, std::size_t limit);
    bool Failed() const noexcept { return failed_; }
    // Failed because the text inflated to more than the ceiling.
    bool PassedCeiling() const noexcept { return passedCeiling_; }
    std::uint64_t Ceiling() const noexcept { return ceiling_; }
    // After the last Read: the text was read whole.
    bool Verified();
    // What names the text before any of it is read: the header's digest of the body that was
    // checked, with the body's kind; the same for two answers only when their texts are the same.
    // Empty for an answer that was decoded at once.
    std::string BodyDigest() const;
    // The same for a parsed header; empty when it gives no digest.
    static std::string BodyDigestOf(const TALVOHeader& header);
    // The body went by unkept as one the caller holds (RequestContext::bodyHeld), its digest
    // checked: BodyDigest names it, and there is no text to read (Read fails).
    bool PassedOver() const noexcept { return passedOver_; }

    void Clear() noexcept;

private:
    // Below this many bytes of text the answer may be one of the server's refusals, which are
    // recognised whole.
    static constexpr std::size_t kShortAnswer = 64;

    std::size_t Inflate(char* into, std::size_t limit);

    std::size_t largestPiece_;
    std::uint64_t ceiling_ = kNoAnswerCeiling;
    RawAnswer raw_;
    TALVOHeader header_;
    AnswerBytes decoded_;  // an answer decoded at once
    const std::uint8_t* text_ = nullptr;  // an uncompressed text, served as it is
    std::size_t textSize_ = 0;
    std::size_t position_ = 0;
    bool inflating_ = false;
    std::optional<dvx::Inflater> inflater_;
    std::vector<std::uint8_t> input_;  // the body's next bytes, when they are read from a spool
    // The text's beginning, inflated when the answer was opened, and how much of it was read.
    char head_[kShortAnswer] = {};
    std::size_t headSize_ = 0;
    std::size_t headRead_ = 0;
    std::uint64_t inflated_ = 0;
    // The body's bytes in the answer still to be read, and its end: the spool file's offsets.
    std::uint64_t bodyNext_ = 0;
    std::uint64_t bodyEnd_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool passedCeiling_ = false;
    bool passedOver_ = false;
};

}  // namespace DorvexMobile
