/*
 * Thin front-end wrappers over the exchange layer: login reads and start-up loading go straight
 * through, and LoginWatch keeps its LoginSubscription behind a pointer to a private struct.
 */
#include "app/LoginData.h"

#include "exchange/LoginPublication.h"
#include "exchange/LoginStorage.h"

namespace DorvexMobile {

LoginSnapshotPtr CurrentLogin() { return PublishedLogin(); }

void LoadStoredLogin(dvx::Host& host) { RebuildLoginFromStorage(host); }

struct LoginWatch::Subscription {
    explicit Subscription(std::function<void()> f) : subscription(std::move(f)) {}
    LoginSubscription subscription;
};

LoginWatch::LoginWatch(std::function<void()> onNewLogin)
    : subscription_(std::make_unique<Subscription>(std::move(onNewLogin))) {}

// Defined here, where Subscription is a complete type, so that the unique_ptr can destroy it.
LoginWatch::~LoginWatch() = default;

}  // namespace DorvexMobile
