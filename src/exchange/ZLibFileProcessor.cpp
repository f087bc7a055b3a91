#include "exchange/ZLibFileProcessor.h"

namespace DorvexMobile {

bool ZLibFileProcessor::ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
    return digest_.Add(bytes, count) && file_.Write(bytes, count);
}

}  // namespace DorvexMobile
