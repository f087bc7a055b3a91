/*
 * A manual-reset event: a flag guarded by a mutex and a condition variable, all kept in a State
 * that every copy of a handle shares. Named events are looked up in a process-wide table of weak
 * references. A name therefore yields the same State while any handle to it lives, and a fresh one
 * once none is left.
 */
#include "core/Event.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace dvx {

struct Event::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool set = false;
};

namespace {

// Names live as long as a handle does, as the platform's named events do.
struct NamedEvents {
    std::mutex mutex;
    // std::less<> lets find take the string_view directly, and weak_ptr<void> keeps the table from
    // holding events alive.
    std::map<std::u16string, std::weak_ptr<void>, std::less<>> byName;
};

NamedEvents& Names() {
    static NamedEvents names;
    return names;
}

}  // namespace

Event::Event(bool initiallySet) : state_(std::make_shared<State>()) { state_->set = initiallySet; }

Event Event::Open(std::u16string_view name, bool initiallySet) {
    NamedEvents& names = Names();
    std::lock_guard lock(names.mutex);
    auto found = names.byName.find(name);
    if (found != names.byName.end()) {
        // An expired entry falls through and is overwritten below, so the name starts afresh with
        // initiallySet.
        if (auto existing = found->second.lock()) return Event(std::static_pointer_cast<State>(existing));
    }
    Event fresh(initiallySet);
    names.byName[std::u16string(name)] = fresh.state_;
    // Forget names whose events are gone, so the table does not grow without bound.
    std::erase_if(names.byName, [](const auto& entry) { return entry.second.expired(); });
    return fresh;
}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard lock(state_->mutex);
        state_->set = true;
    }
    state_->changed.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(state_->mutex);
    state_->set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->set;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The predicate absorbs spurious wake-ups; the result is true only if the flag is set when the
    // wait ends.
    return state_->changed.wait_for(lock, timeout, [&] { return state_->set; });
}

void Event::Wait() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->set; });
}

}  // namespace dvx
