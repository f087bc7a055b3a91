#pragma once
#include <cstdint>
#include <string_view>

#include "core/Exception.h"
#include "core/String.h"

namespace dvx {

// Source name recorded by every exception of the network layer.
inline constexpr const char* kNetworkSource = "DVXNetwork";

// An Exception from the HTTP engine. The flag says where the code comes from: true for a
// transport (libcurl) code, false for a system (errno) or result code.
class NetworkException : public Exception {
public:
    NetworkException() noexcept = default;
    NetworkException(std::int32_t line, std::u16string_view message, std::uint32_t code,
                     bool transportError) noexcept;
    ~NetworkException() override;

    bool IsTransportError() const noexcept { return transportError_; }
    void SetTransportError(bool transportError) noexcept { transportError_ = transportError; }

private:
    bool transportError_ = false;
};

// The text a user is shown for an error code: libcurl's description for a transport code, the
// system's for an errno value. Empty when the code has no text.
String SystemErrorText(std::uint32_t code, bool transportError);

// "Failed to allocate %u bytes of memory! Check device memory status." for the given size.
String AllocationFailureText(std::uint64_t bytes);

}  // namespace dvx
