#pragma once
#include <cstdint>
#include <memory>

#include "core/Event.h"
#include "core/String.h"

namespace dvx {

// One zlib stream (RFC 1950, 32 KB window) inflated piece by piece: input is given as it comes,
// output is asked for in pieces of the caller's size. The one inflater of the program; the
// chunked inflate below and the streamed ticket answer both drive it.
class Inflater {
public:
    enum class Step {
        More,     // output was produced or input taken; the stream goes on
        End,      // the stream ended and its checksum held
        Damaged,  // the data is damaged, cut short or needs a dictionary
        Failed,   // zlib could not go on (no memory)
    };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // False when zlib cannot be set up.
    bool Start();
    // After Start, for a stream whose bytes were checked already (the answer's digest as sent):
    // zlib's own checksum of the output is neither computed nor compared at the end.
    void SkipChecksum() noexcept;
    // The next bytes of the stream; they must stay where they are until NeedsInput.
    void Give(const std::uint8_t* bytes, std::uint32_t count) noexcept;
    bool NeedsInput() const noexcept;
    // Inflates at most limit bytes into out; produced says how many came.
    Step Inflate(std::uint8_t* out, std::uint32_t limit, std::uint32_t& produced) noexcept;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// Receives the output of a chunked inflate, chunk by chunk. offset is the number of output bytes
// handed over before this chunk. Returning false stops the inflate as a failure.
struct ZLibChunkProcessor {
    virtual ~ZLibChunkProcessor() = default;
    virtual bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) = 0;
};

// Watches a chunked inflate: errors of the zlib stream and progress once per output chunk.
class ZLibEventSink {
public:
    virtual ~ZLibEventSink() = default;
    virtual void OnInflateError(const String& text) = 0;
    virtual void OnInflateProgress(std::uint32_t done, std::uint32_t expected, std::uint32_t percent) = 0;
};

// Output chunk size of InflateChunks.
inline constexpr std::uint32_t kInflateChunkBytes = 20480;

// Inflates a zlib stream held whole in 20480-byte output chunks handed to processor. Refuses a
// null input and an expected length of 0; otherwise the expected length only scales the
// progress (at most 100 percent): the processor decides how much output it takes. The cancel
// event, when given, is tested before every inflate step; when it is seen set, canceled is set
// and the result is true. A damaged or truncated stream gives false after
// sink->OnInflateError("inflate() failed!").
bool InflateChunks(const std::uint8_t* input, std::uint32_t inputLength, ZLibChunkProcessor& processor,
                   std::uint32_t expectedLength, const Event* cancel, ZLibEventSink* sink, bool& canceled);

}  // namespace dvx
