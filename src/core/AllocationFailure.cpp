/*
 * Builds the text shown when memory runs out and shows it in an error box.
 */
#include "core/AllocationFailure.h"

#include "core/Exception.h"

namespace dvx {

String AllocationFailureText(std::size_t bytes) noexcept {
    try {
        String text;
        text.Format(u"Failed to allocate %u bytes of memory! Check device memory status.", bytes);
        return text;
    } catch (...) {
    }
    // Formatting can itself fail to allocate, so the fixed text and then an empty String follow as
    // fallbacks, and the noexcept function never throws.
    try {
        return String(u"Unknown memory allocation error!");
    } catch (...) {
        return String();
    }
}

void ReportAllocationFailure(Host& host, std::size_t bytes) { ShowError(host, AllocationFailureText(bytes)); }

}  // namespace dvx
