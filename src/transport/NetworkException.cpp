/*
 * Builds network exceptions and turns error codes into user text: libcurl's description for a
 * transport code, strerror_r's for any other. Allocation failures get a formatted size message,
 * with a fixed text if formatting throws.
 */
#include "transport/NetworkException.h"

#include <curl/curl.h>

#include <cstring>

namespace dvx {

NetworkException::NetworkException(std::int32_t line, std::u16string_view message, std::uint32_t code,
                                   bool transportError) noexcept
    : Exception(kNetworkSource, line, message, code), transportError_(transportError) {}

NetworkException::~NetworkException() = default;

String SystemErrorText(std::uint32_t code, bool transportError) {
    const char* text = nullptr;
    char buffer[256] = {};
    if (transportError) {
        text = curl_easy_strerror(static_cast<CURLcode>(code));
    } else {
        // The GNU strerror_r returns its text, which need not be in buffer.
        text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    }
    if (!text) return String();
    const std::string_view view(text);
    // An empty text or one starting with "Unknown error" comes back as an empty String, so callers
    // can fall back to their own text.
    if (view.empty() || view.starts_with("Unknown error")) return String();
    return String::FromUtf8(view);
}

String AllocationFailureText(std::uint64_t bytes) {
    String text;
    try {
        text.Format(u"Failed to allocate %u bytes of memory! Check device memory status.",
                    static_cast<unsigned long long>(bytes));
    } catch (const Exception&) {
        text = u"Unknown memory allocation error!";
    }
    return text;
}

}  // namespace dvx
