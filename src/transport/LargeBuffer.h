#pragma once
#include <cstddef>

namespace DorvexMobile {

// Asks the system to back a large, not yet touched buffer with huge pages where it can. An
// answer of tens of megabytes otherwise costs one page fault per 4 KB written, which can take
// longer than inflating it. Only a hint: nothing changes when it is not followed.
void AdviseLargeBuffer(void* buffer, std::size_t bytes) noexcept;

}  // namespace DorvexMobile
