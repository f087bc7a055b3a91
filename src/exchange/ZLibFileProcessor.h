#pragma once
#include <cstdint>

#include "core/File.h"
#include "core/MD5.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// Writes inflated attachment data straight to its file while digesting it, so that a
// downloaded file is never held whole. The file is closed with the processor.
class ZLibFileProcessor : public dvx::ZLibChunkProcessor {
public:
    ZLibFileProcessor() = default;

    dvx::File<std::uint8_t>& File() noexcept { return file_; }
    dvx::MD5& Digest() noexcept { return digest_; }

    // False when the file write or the digest fails.
    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override;

private:
    dvx::File<std::uint8_t> file_;
    dvx::MD5 digest_;
};

}  // namespace DorvexMobile
