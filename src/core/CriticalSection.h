#pragma once
#include <mutex>

namespace dvx {

// The one lock type: recursive for the thread that holds it. Failures to enter raise
// Exception "EnterCriticalSection() failed" (source DVXSync, line 208).
// Also meets the standard Lockable requirements, so std::lock_guard and std::unique_lock work.
class CriticalSection {
public:
    CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    virtual ~CriticalSection();

    void Enter();
    void Leave() noexcept;
    bool TryEnter() noexcept;

    void lock() { Enter(); }
    void unlock() noexcept { Leave(); }
    bool try_lock() noexcept { return TryEnter(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a critical section from construction to destruction, on every path.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    ~CriticalSectionLock() { section_.Leave(); }

private:
    CriticalSection& section_;
};

}  // namespace dvx
