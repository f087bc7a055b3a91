#pragma once
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// Progress of the document steps ("Compiling data...", "Parsing Tickets (%d of %d)" and the like).
// Called on the synchronisation's worker threads.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnStatusText(const dvx::String& text) = 0;
    // percent may exceed 100 when the done count runs past an estimated total.
    virtual void OnPercent(std::uint64_t total, std::uint64_t done, std::int64_t percent) = 0;
};

// The face of the progress sink that the XML document steps are handed.
class XMLEventSink : public EventSink {};

}  // namespace DorvexMobile
