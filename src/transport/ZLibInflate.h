#pragma once
#include <cstdint>

#include "core/Event.h"
#include "core/String.h"

namespace dvx {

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

// Inflates a zlib stream (RFC 1950) in 20480-byte output chunks handed to processor. Refuses a
// null input and an expected length of 0. The cancel event, when given, is tested before every
// inflate step; when it is seen set, canceled is set and the result is true. A damaged or
// truncated stream gives false after sink->OnInflateError("inflate() failed!").
bool InflateChunks(const std::uint8_t* input, std::uint32_t inputLength, ZLibChunkProcessor& processor,
                   std::uint32_t expectedLength, const Event* cancel, ZLibEventSink* sink, bool& canceled);

}  // namespace dvx
