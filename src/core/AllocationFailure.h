#pragma once
#include <cstddef>

#include "core/Host.h"
#include "core/String.h"

namespace dvx {

// "Failed to allocate 12 bytes of memory! Check device memory status.", or, when even that
// text cannot be made, "Unknown memory allocation error!".
String AllocationFailureText(std::size_t bytes) noexcept;

// Shows the allocation failure text in an "Error" box.
void ReportAllocationFailure(Host& host, std::size_t bytes);

}  // namespace dvx
