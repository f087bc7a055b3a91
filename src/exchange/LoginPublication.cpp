/*
 * Keeps one process-wide login snapshot and a list of listener functions under a single mutex.
 * Publishing replaces the pointer and copies the listener list under the lock, then calls each
 * copy after releasing it, so a listener can read PublishedLogin or end its subscription without
 * waiting on that mutex. Subscriptions add their shared function on construction and remove it by
 * pointer on destruction.
 */
#include "exchange/LoginPublication.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace DorvexMobile {
namespace {

using Listener = std::shared_ptr<const std::function<void()>>;

// Held only to copy or swap a pointer or a short list, never across a call.
struct Publication {
    std::mutex lock;
    LoginSnapshotPtr snapshot = std::make_shared<const LoginSnapshot>();
    std::vector<Listener> listeners;
};

Publication& TheLogin() {
    static Publication publication;
    return publication;
}

}  // namespace

LoginSnapshotPtr PublishedLogin() {
    Publication& p = TheLogin();
    const std::lock_guard hold(p.lock);
    return p.snapshot;
}

void PublishLogin(LoginSnapshotPtr snapshot) {
    Publication& p = TheLogin();
    std::vector<Listener> listeners;
    {
        const std::lock_guard hold(p.lock);
        // A null argument publishes an empty snapshot, so readers never get null.
        p.snapshot = snapshot ? std::move(snapshot) : std::make_shared<const LoginSnapshot>();
        listeners = p.listeners;
    }
    for (const Listener& listener : listeners) (*listener)();
}

LoginSubscription::LoginSubscription(std::function<void()> onPublished)
    : listener_(std::make_shared<const std::function<void()>>(std::move(onPublished))) {
    Publication& p = TheLogin();
    const std::lock_guard hold(p.lock);
    p.listeners.push_back(listener_);
}

LoginSubscription::~LoginSubscription() {
    Publication& p = TheLogin();
    const std::lock_guard hold(p.lock);
    std::erase(p.listeners, listener_);
}

}  // namespace DorvexMobile
