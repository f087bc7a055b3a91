#include "transport/ZLibInflate.h"

#include <zlib.h>

#include <cstring>

namespace dvx {
namespace {

// Owns an inflate stream from a successful init to the end of the call.
class InflateStream {
public:
    InflateStream() { std::memset(&stream_, 0, sizeof stream_); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    ~InflateStream() {
        if (open_) inflateEnd(&stream_);
    }
    bool Open() { return open_ = inflateInit2(&stream_, MAX_WBITS) == Z_OK; }
    z_stream& operator*() { return stream_; }

private:
    z_stream stream_;
    bool open_ = false;
};

}  // namespace

bool InflateChunks(const std::uint8_t* input, std::uint32_t inputLength, ZLibChunkProcessor& processor,
                   std::uint32_t expectedLength, const Event* cancel, ZLibEventSink* sink, bool& canceled) {
    if (!input || expectedLength == 0) return false;
    canceled = false;

    InflateStream stream;
    if (!stream.Open()) return false;
    z_stream& z = *stream;
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = inputLength;

    std::uint8_t chunk[kInflateChunkBytes];
    std::uint32_t total = 0;
    if (sink) sink->OnInflateProgress(0, 0, 0);

    for (;;) {
        if (cancel && cancel->IsSet()) {
            canceled = true;
            return true;
        }
        z.next_out = chunk;
        z.avail_out = kInflateChunkBytes;
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) {
            const std::uint32_t produced = kInflateChunkBytes - z.avail_out;
            if (!processor.ProcessChunk(chunk, produced, total)) return false;
            total += produced;
            if (sink) {
                const auto percent = static_cast<std::uint32_t>(std::uint64_t{total} * 100 / expectedLength);
                sink->OnInflateProgress(total, expectedLength, percent);
            }
            if (rc == Z_STREAM_END) return true;
            continue;
        }
        // Every other result ends the stream: retrying a failed allocation would spin forever.
        if (sink && (rc == Z_BUF_ERROR || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT)) {
            sink->OnInflateError(u"inflate() failed!");
        }
        return false;
    }
}

}  // namespace dvx
