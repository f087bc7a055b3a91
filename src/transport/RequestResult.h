#pragma once
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// Outcome of one server request, grouped by what the caller does next. 2 is never produced.
enum RequestStatus : std::int32_t {
    kRequestSuccess = 0,
    kRequestConnectFailed = 1,
    kRequestInvalidHeader = 3,
    kRequestChecksumMismatch = 4,
    kRequestSessionExpired = 5,
    kRequestAuthenticationFailed = 6,
    kRequestFailed = 7,
    kRequestOutOfMemory = 8,
    kRequestCanceled = 9,
};

inline constexpr const char16_t* kRequestSucceededText = u"The operation completed successfully.";
inline constexpr const char16_t* kRequestCanceledText = u"The operation was canceled.";

struct RequestResult {
    std::int32_t status = kRequestFailed;
    // System or libcurl code, or 1 / 2 for the server's refusals.
    std::uint32_t errorCode = 0;
    dvx::String message;
    dvx::String host;
    std::uint16_t port = 0;
    // The raw facts behind the status, for diagnostics: the HTTP status line's code (0 when no
    // answer head arrived) and the number of answer bytes received.
    long httpStatus = 0;
    std::uint64_t bytesReceived = 0;
    // The whole body was handed to the connection: whatever the status, the server may have
    // acted on the request.
    bool bodySent = false;

    void Set(std::int32_t newStatus, std::uint32_t code, const dvx::String& text) {
        status = newStatus;
        errorCode = code;
        message = text;
    }
    void SetCanceled() { Set(kRequestCanceled, 0, kRequestCanceledText); }
    void SetSucceeded() { Set(kRequestSuccess, 0, kRequestSucceededText); }
    bool Succeeded() const noexcept { return status == kRequestSuccess; }
    bool Canceled() const noexcept { return status == kRequestCanceled; }
};

}  // namespace DorvexMobile
