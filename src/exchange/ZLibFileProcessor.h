#pragma once
#include <cstdint>

#include "core/MD5.h"
#include "core/ReplacementFile.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// Writes inflated attachment data straight to its file while digesting it, so that a
// downloaded file is never held whole. The data goes to a temporary file that reaches its final
// name only on Commit; without it the temporary file goes with the processor. Data past the
// size the server declared stops the inflate before it is written: a stream that inflates to
// far more than it claims must not fill the disk.
class ZLibFileProcessor : public dvx::ZLibChunkProcessor {
public:
    explicit ZLibFileProcessor(std::uint32_t declaredSize) : declaredSize_(declaredSize) {}

    dvx::ReplacementFile& File() noexcept { return file_; }
    dvx::MD5& Digest() noexcept { return digest_; }

    // False when the data passes the declared size, or the digest or the file write fails.
    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override;

    bool PassedDeclaredSize() const noexcept { return passedDeclaredSize_; }
    // The system's error number of a failed write; 0 when no write failed.
    int WriteError() const noexcept { return writeError_; }

private:
    std::uint32_t declaredSize_;
    bool passedDeclaredSize_ = false;
    int writeError_ = 0;
    dvx::ReplacementFile file_;
    dvx::MD5 digest_;
};

}  // namespace DorvexMobile
