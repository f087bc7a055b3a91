#include "core/CriticalSection.h"

#include <system_error>

#include "core/Exception.h"

namespace dvx {
namespace {
constexpr const char* kSource = "DVXSync";
}

// std::recursive_mutex cannot fail to initialise here (its constructor is not allowed to
// throw on this platform), so the construction failure "InitializeCriticalSection() failed",
// line 191, has no path to it.
CriticalSection::CriticalSection() = default;

CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() {
    try {
        mutex_.lock();
    } catch (const std::system_error& e) {
        Raise(kSource, 208, u"EnterCriticalSection() failed", static_cast<std::uint32_t>(e.code().value()));
    }
}

void CriticalSection::Leave() noexcept { mutex_.unlock(); }

bool CriticalSection::TryEnter() noexcept { return mutex_.try_lock(); }

}  // namespace dvx
