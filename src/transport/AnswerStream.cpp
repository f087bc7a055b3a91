/*
 * Hands a decoded answer to a reader in pieces instead of holding the whole text. Open parses the
 * header and checks the body digest, over the block or over the spool file. An answer that passes
 * is read by Read straight from the block, from the spool, or through an Inflater fed from the
 * body. One that fails, is short or cannot be read goes whole through DecodeAnswer into decoded_,
 * which Read then serves from memory. A compressed text's first kShortAnswer bytes are inflated
 * into head_ during Open. Open comes before Read, and Verified tells whether the whole text went
 * out.
 */
#include "transport/AnswerStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/Exception.h"
#include "core/MD5.h"
#include "transport/NetworkException.h"

namespace DorvexMobile {
namespace {

// What is read of a spool file at a time.
constexpr std::size_t kSpoolRead = 256 * 1024;

// Also false when no digest could be taken.
bool DigestIs(const std::uint8_t* bytes, std::size_t length, const dvx::String& expected) {
    dvx::String local;
    return dvx::MD5::Digest(bytes, length, local) && local == expected;
}

// Reads kSpoolRead bytes at a time, so memory stays at one piece however large the body is. A
// short read or a set cancel event gives false, which Open treats as not streamable.
bool DigestIs(const AnswerSpool& spool, std::uint64_t offset, std::uint64_t length, const dvx::String& expected,
              const dvx::Event* cancel) {
    dvx::MD5 digest;
    std::vector<std::uint8_t> piece(kSpoolRead);
    if (!digest.Start()) return false;
    while (length > 0) {
        if (cancel && cancel->IsSet()) return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        // ReadAt returns fewer bytes only at the end of the file, so a file shorter than the
        // header's body fails here.
        if (spool.ReadAt(offset, piece.data(), want) != static_cast<std::ptrdiff_t>(want)) return false;
        digest.Add(piece.data(), want);
        offset += want;
        length -= want;
    }
    dvx::String local;
    return digest.Finish(&local) && local == expected;
}

// Brings a spooled answer back into memory whole, for the decoder. False when there is no room
// or the file cannot be read (result says which).
bool Unspool(RawAnswer& raw, RequestResult& result) {
    std::vector<std::uint8_t> block;
    try {
        // One zeroed byte more than the answer, so a zero follows the bytes the decoder reads.
        block.resize(raw.size + 1, 0);
    } catch (const std::bad_alloc&) {
        result.Set(kRequestOutOfMemory, ENOMEM, dvx::AllocationFailureText(raw.size + 1));
        return false;
    }
    if (raw.spool->ReadAt(0, block.data(), raw.size) != static_cast<std::ptrdiff_t>(raw.size)) {
        result.Set(kRequestFailed, EIO, dvx::SystemErrorText(EIO, false));
        return false;
    }
    // The block replaces the spool, so the decoder reads from memory alone.
    raw.block = std::move(block);
    raw.spool.reset();
    return true;
}

}  // namespace

// largestPiece_ caps every Read, whatever limit the caller asks for.
AnswerStream::AnswerStream(std::size_t largestPiece) : largestPiece_(largestPiece) {}
AnswerStream::~AnswerStream() = default;

void AnswerStream::Clear() noexcept {
    ceiling_ = kNoAnswerCeiling;
    raw_ = RawAnswer();
    header_ = TALVOHeader();
    decoded_.Clear();
    text_ = nullptr;
    textSize_ = position_ = 0;
    inflating_ = ended_ = failed_ = passedCeiling_ = passedOver_ = false;
    inflater_.reset();
    input_ = {};
    headSize_ = headRead_ = 0;
    inflated_ = 0;
    bodyNext_ = bodyEnd_ = 0;
}

void AnswerStream::Open(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                        dvx::Host& host, RequestResult& result, std::uint64_t ceiling) {
    Clear();
    bool readable = false;
    try {
        // A Parse that raises counts as unreadable, the same as a false return.
        readable = !raw.block.empty() && header_.Parse(raw.Data(), raw.HeldSize(), raw.size);
    } catch (const dvx::Exception&) {
        readable = false;
    }
    // As in the decoder, the compressed body's digest covers the bytes as sent.
    const std::uint32_t bodyLength = header_.compressed ? header_.sentLength : header_.uncompressedLength;
    const dvx::String& bodyDigest = header_.compressed ? header_.sentDigest : header_.uncompressedDigest;
    // A passed-over answer carries a digest taken as it arrived. It is accepted when that digest
    // equals the header's, and Read then gives no bytes.
    if (raw.passedOver) {
        if (readable && raw.passedOverDigest == bodyDigest) {
            raw_ = std::move(raw);
            passedOver_ = true;
            result.SetSucceeded();
            return;
        }
        // Cut short (the decoder calls that an invalid header) or changed on the way.
        if (readable) return SetDigestMismatch(result, header_, raw.passedOverDigest, raw);
        // An unreadable passed-over answer is decoded from what is held, so the decoder's
        // invalid-header text describes it.
        raw.size = raw.HeldSize();
        raw.passedOver = false;
        readable = false;
    }
    // The decoder refuses an uncompressed length of 0 or past the ceiling; a plain body's
    // length is that of its text.
    bool streamable =
        readable && header_.uncompressedLength != 0 && header_.uncompressedLength <= ceiling &&
        (header_.compressed || header_.uncompressedLength >= kShortAnswer) &&
        (raw.spool ? DigestIs(*raw.spool, header_.bodyOffset, bodyLength, bodyDigest, cancel)
                   : DigestIs(header_.body, bodyLength, bodyDigest));
    // Checked after the spool digest, which stops early on a set event and so would otherwise look
    // like a mismatch.
    if (cancel && cancel->IsSet()) {
        result.SetCanceled();
        return;
    }
    if (streamable) {
        raw_ = std::move(raw);  // the header's body pointer stays valid: the block moves whole
        ceiling_ = ceiling;
        bodyNext_ = header_.bodyOffset;
        // For a body held in memory, bodyNext_ is moved to the end once it has been given to the
        // inflater, so Inflate never reads it from a spool.
        bodyEnd_ = header_.bodyOffset + bodyLength;
        if (header_.compressed) {
            inflater_.emplace();
            if (!inflater_->Start()) {
                result.Set(kRequestFailed, 0, u"An error occurred while decompressing zlib-compressed data.");
                return;
            }
            // The body's digest held: a second check over the whole text costs a pass for nothing.
            inflater_->SkipChecksum();
            if (raw_.spool) {
                input_.resize(kSpoolRead);
            } else {
                inflater_->Give(header_.body, header_.sentLength);
                bodyNext_ = bodyEnd_;
            }
            inflating_ = true;
            // Whether the text is short is its own to tell: a compressed "-1" may claim any length.
            while (headSize_ < kShortAnswer && !ended_ && !failed_)
                headSize_ += Inflate(head_ + headSize_, kShortAnswer - headSize_);
            // A text that ends or fails before kShortAnswer bytes is decoded whole. For example, a
            // compressed "-1" inflates to 2 bytes and ends, so streamable turns false and
            // DecodeAnswer sets the session-expired status.
            streamable = headSize_ == kShortAnswer;
        } else if (!raw_.spool) {
            // text_ points into raw_'s block, which raw_ now owns.
            text_ = header_.body;
            textSize_ = header_.uncompressedLength;
        }
        if (!streamable) {
            // The answer goes back to raw for the decoder, and Clear drops the inflater and the
            // head already taken.
            raw = std::move(raw_);
            Clear();
        }
    }
    if (!streamable) {
        // The decoder says what is wrong in its own words, or decodes a short answer whole.
        header_ = TALVOHeader();
        // DecodeAnswer reads only a block, so a spooled answer is brought into memory first.
        if (raw.spool && !Unspool(raw, result)) return;
        DecodeAnswer(std::move(raw), cancel, inflateSink, host, result, decoded_, ceiling);
        // Read then serves the decoded text from decoded_ like any text held in memory.
        text_ = reinterpret_cast<const std::uint8_t*>(decoded_.Data());
        textSize_ = decoded_.Size();
        return;
    }
    result.SetSucceeded();
}

std::size_t AnswerStream::Inflate(char* into, std::size_t limit) {
    // The inflater takes a 32-bit count, so the limit is clamped to it.
    const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(limit, UINT32_MAX));
    while (!ended_ && !failed_) {
        // Input is read only when the inflater has used what it was given and body remains. A body
        // held in memory is never read here.
        if (inflater_->NeedsInput() && bodyNext_ < bodyEnd_) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), bodyEnd_ - bodyNext_));
            if (raw_.spool->ReadAt(bodyNext_, input_.data(), want) != static_cast<std::ptrdiff_t>(want)) {
                failed_ = true;
                return 0;
            }
            bodyNext_ += want;
            inflater_->Give(input_.data(), static_cast<std::uint32_t>(want));
        }
        std::uint32_t produced = 0;
        const dvx::Inflater::Step step = inflater_->Inflate(reinterpret_cast<std::uint8_t*>(into), piece, produced);
        // Counts all output, the head included, so the ceiling covers the whole text.
        inflated_ += produced;
        // zlib checks the inflated text against the stream's own checksum at its end. More than
        // the ceiling is refused as it comes, not after it was held.
        if (step == dvx::Inflater::Step::Damaged || step == dvx::Inflater::Step::Failed) {
            failed_ = true;
            return 0;
        }
        // For example, with a ceiling of 100, inflated_ at 90 and 20 produced, the total of 110 is
        // past it: the stream fails and records that it passed the ceiling.
        if (inflated_ > ceiling_) {
            failed_ = passedCeiling_ = true;
            return 0;
        }
        ended_ = step == dvx::Inflater::Step::End;
        // A step with no output and no end loops again to feed more input.
        if (produced > 0) return produced;
    }
    return 0;
}

std::size_t AnswerStream::Read(char* into, std::size_t limit) {
    limit = std::min(limit, largestPiece_);
    // A passed-over answer gives no bytes and marks the stream failed, so Verified reports false
    // after Read.
    failed_ = failed_ || passedOver_;
    if (failed_ || limit == 0) return 0;
    // The head inflated during Open goes out first, before any more inflating.
    if (headRead_ < headSize_) {
        const std::size_t n = std::min(limit, headSize_ - headRead_);
        std::memcpy(into, head_ + headRead_, n);
        headRead_ += n;
        return n;
    }
    if (inflating_) return Inflate(into, limit);
    if (raw_.spool) {
        // Bounded by bodyEnd_, so bytes in the file past the body are never served.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit, bodyEnd_ - bodyNext_));
        if (raw_.spool->ReadAt(bodyNext_, into, n) != static_cast<std::ptrdiff_t>(n)) {
            failed_ = true;
            return 0;
        }
        bodyNext_ += n;
        return n;
    }
    // Gives 0 once position_ reaches textSize_.
    const std::size_t n = std::min(limit, textSize_ - position_);
    if (n > 0) std::memcpy(into, text_ + position_, n);
    position_ += n;
    return n;
}

// Appends to out, then cuts out back to what was read. False at the end or on failure.
bool AnswerStream::Read(std::string& out, std::size_t limit) {
    limit = std::min(limit, largestPiece_);
    const std::size_t before = out.size();
    out.resize(before + limit);
    const std::size_t n = Read(out.data() + before, limit);
    out.resize(before + n);
    return n > 0;
}

std::string AnswerStream::BodyDigest() const { return BodyDigestOf(header_); }

// The prefix tells which of the two digests the text holds; a header without a digest gives an
// empty string.
std::string AnswerStream::BodyDigestOf(const TALVOHeader& header) {
    const dvx::String& digest = header.compressed ? header.sentDigest : header.uncompressedDigest;
    if (digest.IsEmpty()) return {};
    return (header.compressed ? "compressed;" : "uncompressed;") + digest.ToUtf8();
}

// A stream counts as verified only when its whole text went out: an inflated one must have reached
// its end with the head read, and others must have read every byte of the body or the text.
bool AnswerStream::Verified() {
    if (failed_) return false;
    if (inflating_) return ended_ && headRead_ == headSize_;
    return raw_.spool ? bodyNext_ == bodyEnd_ : position_ == textSize_;
}

}  // namespace DorvexMobile
