#include "transport/AnswerStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/Exception.h"
#include "core/MD5.h"

namespace DorvexMobile {

struct AnswerStream::Inflater {
    z_stream stream{};
    bool started = false;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

namespace {

// Below this the answer may be one of the server's refusals, which are recognised whole.
constexpr std::uint32_t kShortAnswer = 64;

bool DigestIs(const std::uint8_t* bytes, std::size_t length, const dvx::String& expected) {
    dvx::String local;
    return dvx::MD5::Digest(bytes, length, local) && local == expected;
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
}

void AnswerStream::Open(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                        dvx::Host& host, RequestResult& result, std::uint64_t ceiling) {
    Clear();
    bool readable = false;
    try {
        readable = !raw.block.empty() && header_.Parse(raw.Data(), raw.size);
    } catch (const dvx::Exception&) {
        readable = false;
    }
    const bool streamable =
        readable && header_.uncompressedLength >= kShortAnswer && header_.uncompressedLength <= ceiling &&
        (header_.compressed ? DigestIs(header_.body, header_.sentLength, header_.sentDigest)
                            : DigestIs(header_.body, header_.uncompressedLength, header_.uncompressedDigest));
    if (!streamable) {
        // The decoder says what is wrong in its own words, or decodes a short answer whole.
        DecodeAnswer(std::move(raw), cancel, inflateSink, host, result, decoded_, ceiling);
        header_ = TALVOHeader();
        text_ = reinterpret_cast<const std::uint8_t*>(decoded_.Data());
        textSize_ = decoded_.Size();
        return;
    }
    if (cancel && cancel->IsSet()) {
        result.SetCanceled();
        return;
    }
    raw_ = std::move(raw);  // the header's body pointer stays valid: the block moves whole
    if (header_.compressed) {
        inflater_ = std::make_unique<Inflater>();
        inflater_->stream.next_in = const_cast<Bytef*>(header_.body);
        inflater_->stream.avail_in = header_.sentLength;
        if (inflateInit(&inflater_->stream) != Z_OK) {
            result.Set(kRequestFailed, 0, u"An error occurred while decompressing zlib-compressed data.");
            return;
        }
        inflater_->started = true;
        inflating_ = true;
    } else {
        text_ = header_.body;
        textSize_ = header_.uncompressedLength;
    }
    result.SetSucceeded();
}

bool AnswerStream::Read(std::string& out, std::size_t limit) {
    limit = std::min(limit, largestPiece_);
    if (failed_ || limit == 0) return false;
    if (!inflating_) {
        const std::size_t n = std::min(limit, textSize_ - position_);
        out.append(reinterpret_cast<const char*>(text_) + position_, n);
        position_ += n;
        return n > 0;
    }
    while (!ended_) {
        const std::size_t before = out.size();
        out.resize(before + limit);
        z_stream& stream = inflater_->stream;
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(limit);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = limit - stream.avail_out;
        out.resize(before + produced);
        inflated_ += produced;
        // More than the header announced is refused as it comes, not after it was held. zlib
        // checks the inflated text against the stream's own checksum at its end.
        if ((rc != Z_OK && rc != Z_STREAM_END) || inflated_ > header_.uncompressedLength) {
            failed_ = true;
            return false;
        }
        ended_ = rc == Z_STREAM_END;
        if (produced > 0) return true;
    }
    return false;
}

bool AnswerStream::Verified() {
    if (failed_) return false;
    if (!inflating_) return position_ == textSize_;
    // The body as sent matched its digest before reading began; what it inflates to is
    // determined by it, and zlib has checked the inflate. What is left is the length.
    return ended_ && inflated_ == header_.uncompressedLength;
}

}  // namespace DorvexMobile
