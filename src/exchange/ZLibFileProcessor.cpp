/*
 * Checks each inflated chunk against the declared size, digests it, then writes it; the first
 * failure stops the inflate.
 */
#include "exchange/ZLibFileProcessor.h"

namespace DorvexMobile {

bool ZLibFileProcessor::ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) {
    // Summed in 64 bits so the end cannot wrap: declared 100, offset 90, count 20 ends at 110 and
    // stops.
    if (std::uint64_t{offset} + count > declaredSize_) {
        passedDeclaredSize_ = true;
        return false;
    }
    if (!digest_.Add(bytes, count)) return false;
    if (!file_.Write(bytes, count)) {
        writeError_ = file_.LastError();
        return false;
    }
    return true;
}

}  // namespace DorvexMobile
