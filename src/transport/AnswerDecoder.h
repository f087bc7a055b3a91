#pragma once
#include <cstdint>

#include "core/Event.h"
#include "core/Host.h"
#include "core/String.h"
#include "transport/AnswerBytes.h"
#include "transport/RawAnswer.h"
#include "transport/RequestResult.h"
#include "transport/TALVOHeader.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

inline constexpr std::uint64_t kNoAnswerCeiling = UINT64_MAX;

// Turns a received answer into its text: reads the header, checks the digest, inflates or takes
// the plain body, and recognises the server's refusals "-1" (session expired) and "-2"
// (authentication failed). Sets the result's status, code and message; never raises. The cancel
// event is tested between the steps and during the inflate. host shows the one box this step
// may show at once (no memory for a plain answer). An answer whose header gives it more than
// ceiling bytes is refused before any room is made for it (SetAnswerTooLarge), and so is one
// whose text inflates past the ceiling. Otherwise the header's uncompressed length only sizes
// the text: an inflated text shorter or longer than it is taken as it is.
void DecodeAnswer(const RawAnswer& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                  dvx::Host& host, RequestResult& result, dvx::String& answer,
                  std::uint64_t ceiling = kNoAnswerCeiling);

// The same, keeping the text as the server's UTF-8 bytes. A plain answer's bytes stay in the
// received block, which is taken over (raw is left empty).
void DecodeAnswer(RawAnswer&& raw, const dvx::Event* cancel, dvx::ZLibEventSink* inflateSink,
                  dvx::Host& host, RequestResult& result, AnswerBytes& answer,
                  std::uint64_t ceiling = kNoAnswerCeiling);

// The failure DecodeAnswer reports for a body whose digest taken here (local) is not the one
// the header gives.
void SetDigestMismatch(RequestResult& result, const TALVOHeader& header, const dvx::String& local,
                       const RawAnswer& raw);

}  // namespace DorvexMobile
