/*
 * Wraps one zlib stream in Inflater and drives it over a whole in-memory input in InflateChunks.
 * Start must succeed before any other Inflater call, since the others reach through the stream it
 * creates. InflateChunks gives all the input once, then alternates inflate steps with processor
 * calls and progress reports until the stream ends, fails or is canceled.
 */
#include "transport/ZLibInflate.h"

#include <zlib.h>

#include <algorithm>

namespace dvx {

struct Inflater::Stream {
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
};

Inflater::Inflater() = default;
Inflater::~Inflater() = default;

bool Inflater::Start() {
    auto stream = std::make_unique<Stream>();
    if (inflateInit2(&stream->z, MAX_WBITS) != Z_OK) return false;
    // The stream is kept only when zlib accepts it, so a failed Start leaves stream_ empty.
    stream_ = std::move(stream);
    return true;
}

void Inflater::SkipChecksum() noexcept { inflateValidate(&stream_->z, 0); }

void Inflater::Give(const std::uint8_t* bytes, std::uint32_t count) noexcept {
    stream_->z.next_in = const_cast<Bytef*>(bytes);
    stream_->z.avail_in = count;
}

bool Inflater::NeedsInput() const noexcept { return stream_->z.avail_in == 0; }

Inflater::Step Inflater::Inflate(std::uint8_t* out, std::uint32_t limit, std::uint32_t& produced) noexcept {
    z_stream& z = stream_->z;
    z.next_out = out;
    z.avail_out = limit;
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    // The amount written is read back from the space zlib left: a limit of 20480 with 4096 left
    // gives 16384.
    produced = limit - z.avail_out;
    switch (rc) {
        case Z_OK: return Step::More;
        case Z_STREAM_END: return Step::End;
        // Once all input has been given, a step that can make no progress means the stream was cut
        // short, so it counts as damaged.
        case Z_BUF_ERROR:
        case Z_DATA_ERROR:
        case Z_STREAM_ERROR:
        case Z_NEED_DICT: return Step::Damaged;
        default: return Step::Failed;  // retrying a failed allocation would spin forever
    }
}

bool InflateChunks(const std::uint8_t* input, std::uint32_t inputLength, ZLibChunkProcessor& processor,
                   std::uint32_t expectedLength, const Event* cancel, ZLibEventSink* sink, bool& canceled) {
    if (!input || expectedLength == 0) return false;
    canceled = false;

    Inflater inflater;
    if (!inflater.Start()) return false;
    inflater.Give(input, inputLength);

    std::uint8_t chunk[kInflateChunkBytes];
    std::uint32_t total = 0;
    if (sink) sink->OnInflateProgress(0, 0, 0);

    for (;;) {
        if (cancel && cancel->IsSet()) {
            canceled = true;
            return true;
        }
        std::uint32_t produced = 0;
        const Inflater::Step step = inflater.Inflate(chunk, kInflateChunkBytes, produced);
        if (step == Inflater::Step::More || step == Inflater::Step::End) {
            // The processor sees each step's output, even an empty one, with the count handed over
            // before it as the offset.
            if (!processor.ProcessChunk(chunk, produced, total)) return false;
            total += produced;
            if (sink) {
                // Computed in 64 bits so that total times 100 cannot overflow. 150000 bytes
                // against an expected 100000 gives 150, which is shown as 100.
                const auto percent =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{total} * 100 / expectedLength, 100));
                sink->OnInflateProgress(total, expectedLength, percent);
            }
            if (step == Inflater::Step::End) return true;
            continue;
        }
        if (sink && step == Inflater::Step::Damaged) sink->OnInflateError(u"inflate() failed!");
        // A Failed step returns without telling the sink.
        return false;
    }
}

}  // namespace dvx
