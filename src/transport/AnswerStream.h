#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
// in its spool file; a compressed body is inflated as it is read. Whatever cannot be read this way (an unreadable header, a body whose digest as
// sent does not match, the server's short refusals) is decoded at once exactly as DecodeAnswer
// does, with the same result.
//
// The body's digest is checked (as the decoder checks it) before any text is read; the text is
// not verified until it has all been read: Verified then says the inflate reached the stream's
// end, zlib's checksum held, and the length is the header's. A reader must not commit anything
// it read before Verified is true.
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
    // After the last Read: the text was read whole and is what the header describes.
    bool Verified();

    void Clear() noexcept;

private:
    std::size_t largestPiece_;
    RawAnswer raw_;
    TALVOHeader header_;
    AnswerBytes decoded_;  // an answer decoded at once
    const std::uint8_t* text_ = nullptr;  // an uncompressed text, served as it is
    std::size_t textSize_ = 0;
    std::size_t position_ = 0;
    bool inflating_ = false;
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    std::uint64_t inflated_ = 0;
    // The body's bytes in the answer still to be read, and its end: the spool file's offsets.
    std::uint64_t bodyNext_ = 0;
    std::uint64_t bodyEnd_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace DorvexMobile
