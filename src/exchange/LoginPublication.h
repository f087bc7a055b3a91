#pragma once
#include <functional>
#include <memory>

#include "core/LoginRecords.h"

namespace DorvexMobile {

// The login snapshot published last; an empty one before any. Never null. A reader only copies a
// pointer, under a lock that no one holds for longer than that, so the user-interface thread can
// read it while a synchronisation stage holds the login store.
LoginSnapshotPtr PublishedLogin();

// Makes the snapshot the published one, then tells every subscriber, on this thread.
void PublishLogin(LoginSnapshotPtr snapshot);

// Calls its function, on the publishing thread, after each publication for as long as it lives.
// The function must not wait for anything: it runs on a synchronisation stage's thread. A
// publication already under way may call it once more while the subscription is destroyed.
class LoginSubscription {
public:
    explicit LoginSubscription(std::function<void()> onPublished);
    LoginSubscription(const LoginSubscription&) = delete;
    LoginSubscription& operator=(const LoginSubscription&) = delete;
    ~LoginSubscription();

private:
    std::shared_ptr<const std::function<void()>> listener_;
};

}  // namespace DorvexMobile
