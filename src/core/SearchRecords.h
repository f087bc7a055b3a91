#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/String.h"

namespace DorvexMobile {

// What a search of the downloaded tickets finds, and how it tells of a rebuild of its index.

struct SearchHit {
    std::int32_t ticketid = -1;
    dvx::String displayid;
    dvx::String subject;
    // A short piece of the best matching text with every match between the two markers.
    dvx::String snippet;
};

struct SearchMarkers {
    std::string_view open = "[";
    std::string_view close = "]";
};

// Called now and then while the index is rebuilt: tickets indexed so far, and of how many.
using IndexProgress = std::function<void(int done, int total)>;

}  // namespace DorvexMobile
