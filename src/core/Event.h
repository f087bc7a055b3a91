#pragma once
#include <chrono>
#include <memory>
#include <string_view>

namespace dvx {

// A manual-reset event: once set it stays set, waking every waiter, until reset.
// Copies are further handles to the same event. Events opened by the same name within the
// process are the same event for as long as any handle to it exists. The synchronisation opens
// its cancel signal as "DMProgress"; its stage threads are handed that handle, not the name.
class Event {
public:
    // A fresh, unnamed event.
    explicit Event(bool initiallySet = false);
    // The named event of this process; created (unset, or as asked) if no handle holds it.
    static Event Open(std::u16string_view name, bool initiallySet = false);

    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
    virtual ~Event();

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the timeout passes; true when it was set.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    void Wait() const;

    // True when both handles refer to the same event.
    bool SameAs(const Event& other) const noexcept { return state_ == other.state_; }

private:
    struct State;
    explicit Event(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace dvx
