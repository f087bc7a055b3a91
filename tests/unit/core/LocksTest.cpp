/*
 * Tests locking and signalling across threads of one process. CriticalSection must be re-entrant
 * for its holder, shut out other threads, and be released when exceptions pass through a lock.
 * Events are manual-reset, and a named one is shared while any handle lives. AutoWaitCursor must
 * nest its depth on a test::ScriptedHost.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "core/AutoWaitCursor.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/Exception.h"

namespace dvx {
namespace {

using namespace std::chrono_literals;

TEST(CriticalSection, IsRecursiveForItsHolderAndExcludesOthers) {
    CriticalSection section;
    CriticalSectionLock outer(section);
    {
        CriticalSectionLock inner(section);  // the holder enters again without waiting
        std::atomic<bool> otherGotIn{true};
        // TryEnter from another thread fails while this thread holds the section, here held twice.
        std::thread([&] { otherGotIn = section.TryEnter(); if (otherGotIn) section.Leave(); }).join();
        EXPECT_FALSE(otherGotIn);
    }
    // Still held once by this thread.
    std::atomic<bool> otherGotIn{true};
    std::thread([&] { otherGotIn = section.TryEnter(); if (otherGotIn) section.Leave(); }).join();
    EXPECT_FALSE(otherGotIn);
}

TEST(CriticalSection, GuardsACounterAcrossThreadsAndReleasesOnExceptions) {
    CriticalSection section;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                try {
                    CriticalSectionLock lock(section);
                    ++counter;
                    // Every 1000th iteration throws after the increment; unless the lock releases
                    // during unwinding, the other threads would deadlock.
                    if (i % 1000 == 0) Raise("test", 1, u"thrown while held", E_FAIL);
                } catch (const Exception&) {
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads * 20000 increments = 80000, the throwing ones included.
    EXPECT_EQ(counter, 80000);
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
    // std::lock_guard needs only lock and unlock, so this compiles only if the section provides
    // them.
    std::lock_guard standardGuard(section);  // usable with the standard guards too
}

TEST(Event, IsManualResetAndWakesEveryWaiter) {
    Event event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(1ms));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            // The 10 s limit turns a lost wake-up into a failure rather than a hang.
            if (event.WaitFor(10s)) ++woken;
        });
    }
    // Some waiters may not be waiting yet; a manual-reset event still lets them through once they
    // wait.
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_TRUE(event.IsSet());  // stays set until reset
    EXPECT_TRUE(event.WaitFor(0ms));
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

TEST(Event, TheSameNameIsTheSameEventWhileAHandleLives) {
    Event progress = Event::Open(u"DMProgress");
    Event again = Event::Open(u"DMProgress");
    Event other = Event::Open(u"Other");
    EXPECT_TRUE(progress.SameAs(again));
    EXPECT_FALSE(progress.SameAs(other));
    std::thread([] { Event::Open(u"DMProgress").Set(); }).join();  // a worker cancels
    EXPECT_TRUE(again.IsSet());
    EXPECT_FALSE(other.IsSet());
    // Unnamed events are never the same as each other.
    EXPECT_FALSE(Event().SameAs(Event()));
}

TEST(Event, ANameWithoutHandlesStartsAfresh) {
    { Event::Open(u"Transient").Set(); }
    EXPECT_FALSE(Event::Open(u"Transient").IsSet());
    // The second argument opens the event already set.
    EXPECT_TRUE(Event::Open(u"Transient2", true).IsSet());
}

TEST(AutoWaitCursor, ShowsTheCursorForItsScope) {
    test::ScriptedHost host;
    {
        AutoWaitCursor cursor(host);
        EXPECT_EQ(host.WaitCursorDepth(), 1);
        try {
            AutoWaitCursor nested(host);
            EXPECT_EQ(host.WaitCursorDepth(), 2);
            Raise("test", 1, u"fails inside", E_FAIL);
        } catch (const Exception&) {
        }
        // Unwinding out of the try block removed the nested cursor only.
        EXPECT_EQ(host.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(host.WaitCursorDepth(), 0);
    // Counts both times the cursor was shown.
    EXPECT_EQ(host.WaitCursorShown(), 2);
}

}  // namespace
}  // namespace dvx
