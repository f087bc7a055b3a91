#include "transport/AnswerStream.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/Exception.h"
#include "core/MD5.h"
#include "transport/NetworkException.h"

namespace DorvexMobile {

struct AnswerStream::Inflater {
    z_stream stream{};
    bool started = false;
    std::vector<std::uint8_t> input;  // the body's next bytes, when they are read from a spool
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

namespace {

// Below this the answer may be one of the server's refusals, which are recognised whole.
constexpr std::uint32_t kShortAnswer = 64;
// What is read of a spool file at a time.
constexpr std::size_t kSpoolRead = 256 * 1024;

bool DigestIs(const std::uint8_t* bytes, std::size_t length, const dvx::String& expected) {
    dvx::String local;
    return dvx::MD5::Digest(bytes, length, local) && local == expected;
}

bool DigestIs(const AnswerSpool& spool, std::uint64_t offset, std::uint64_t length, const dvx::String& expected,
              const dvx::Event* cancel) {
    dvx::MD5 digest;
    std::vector<std::uint8_t> piece(kSpoolRead);
    if (!digest.Start()) return false;
    while (length > 0) {
        if (cancel && cancel->IsSet()) return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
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
        block.resize(raw.size + 1, 0);
    } catch (const std::bad_alloc&) {
        result.Set(kRequestOutOfMemory, ENOMEM, dvx::AllocationFailureText(raw.size + 1));
        return false;
    }
    if (raw.spool->ReadAt(0, block.data(), raw.size) != static_cast<std::ptrdiff_t>(raw.size)) {
        result.Set(kRequestFailed, EIO, dvx::SystemErrorText(EIO, false));
        return false;
    }
    raw.block = std::move(block);
    raw.spool.reset();
    return true;
}

}  // namespace

AnswerStream::AnswerStream(std::size_t largestPiece) : largestPiece_(largestPiece) {}
AnswerStream::~AnswerStream() = default;

void AnswerStream::Clear() noexcept {
    raw_ = RawAnswer();
    header_ = TALVOHeader();
    decoded_.Clear();
    text_ = nullptr;
    textSize_ = position_ = 0;
    inflating_ = ended_ = failed_ = false;
    inflater_.reset();
    inflated_ = 0;
    bodyNext_ = bodyEnd_ = 0;
}

void AnswerStream::Open(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                        dvx::Host& host, RequestResult& result, std::uint64_t ceiling) {
    Clear();
    bool readable = false;
    try {
        readable = !raw.block.empty() && header_.Parse(raw.Data(), raw.HeldSize(), raw.size);
    } catch (const dvx::Exception&) {
        readable = false;
    }
    const std::uint32_t bodyLength = header_.compressed ? header_.sentLength : header_.uncompressedLength;
    const dvx::String& bodyDigest = header_.compressed ? header_.sentDigest : header_.uncompressedDigest;
    const bool streamable =
        readable && header_.uncompressedLength >= kShortAnswer && header_.uncompressedLength <= ceiling &&
        (raw.spool ? DigestIs(*raw.spool, header_.bodyOffset, bodyLength, bodyDigest, cancel)
                   : DigestIs(header_.body, bodyLength, bodyDigest));
    if (cancel && cancel->IsSet()) {
        result.SetCanceled();
        return;
    }
    if (!streamable) {
        // The decoder says what is wrong in its own words, or decodes a short answer whole.
        header_ = TALVOHeader();
        if (raw.spool && !Unspool(raw, result)) return;
        DecodeAnswer(std::move(raw), cancel, inflateSink, host, result, decoded_, ceiling);
        text_ = reinterpret_cast<const std::uint8_t*>(decoded_.Data());
        textSize_ = decoded_.Size();
        return;
    }
    raw_ = std::move(raw);  // the header's body pointer stays valid: the block moves whole
    bodyNext_ = header_.bodyOffset;
    bodyEnd_ = header_.bodyOffset + bodyLength;
    if (header_.compressed) {
        inflater_ = std::make_unique<Inflater>();
        if (raw_.spool) {
            inflater_->input.resize(kSpoolRead);
        } else {
            inflater_->stream.next_in = const_cast<Bytef*>(header_.body);
            inflater_->stream.avail_in = header_.sentLength;
            bodyNext_ = bodyEnd_;
        }
        if (inflateInit(&inflater_->stream) != Z_OK) {
            result.Set(kRequestFailed, 0, u"An error occurred while decompressing zlib-compressed data.");
            return;
        }
        inflater_->started = true;
        inflating_ = true;
    } else if (!raw_.spool) {
        text_ = header_.body;
        textSize_ = header_.uncompressedLength;
    }
    result.SetSucceeded();
}

std::size_t AnswerStream::Read(char* into, std::size_t limit) {
    limit = std::min(limit, largestPiece_);
    if (failed_ || limit == 0) return 0;
    if (!inflating_ && raw_.spool) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit, bodyEnd_ - bodyNext_));
        if (raw_.spool->ReadAt(bodyNext_, into, n) != static_cast<std::ptrdiff_t>(n)) {
            failed_ = true;
            return 0;
        }
        bodyNext_ += n;
        return n;
    }
    if (!inflating_) {
        const std::size_t n = std::min(limit, textSize_ - position_);
        if (n > 0) std::memcpy(into, text_ + position_, n);
        position_ += n;
        return n;
    }
    z_stream& stream = inflater_->stream;
    while (!ended_) {
        if (stream.avail_in == 0 && bodyNext_ < bodyEnd_) {
            std::vector<std::uint8_t>& input = inflater_->input;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), bodyEnd_ - bodyNext_));
            if (raw_.spool->ReadAt(bodyNext_, input.data(), want) != static_cast<std::ptrdiff_t>(want)) {
                failed_ = true;
                return 0;
            }
            bodyNext_ += want;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(want);
        }
        stream.next_out = reinterpret_cast<Bytef*>(into);
        stream.avail_out = static_cast<uInt>(limit);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = limit - stream.avail_out;
        inflated_ += produced;
        // More than the header announced is refused as it comes, not after it was held. zlib
        // checks the inflated text against the stream's own checksum at its end.
        if ((rc != Z_OK && rc != Z_STREAM_END) || inflated_ > header_.uncompressedLength) {
            failed_ = true;
            return 0;
        }
        ended_ = rc == Z_STREAM_END;
        if (produced > 0) return produced;
    }
    return 0;
}

bool AnswerStream::Read(std::string& out, std::size_t limit) {
    limit = std::min(limit, largestPiece_);
    const std::size_t before = out.size();
    out.resize(before + limit);
    const std::size_t n = Read(out.data() + before, limit);
    out.resize(before + n);
    return n > 0;
}

bool AnswerStream::Verified() {
    if (failed_) return false;
    if (!inflating_) return raw_.spool ? bodyNext_ == bodyEnd_ : position_ == textSize_;
    // The body as sent matched its digest before reading began; what it inflates to is
    // determined by it, and zlib has checked the inflate. What is left is the length.
    return ended_ && inflated_ == header_.uncompressedLength;
}

}  // namespace DorvexMobile
