#pragma once
#include <functional>
#include <memory>

#include "core/LoginRecords.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// The login data as the front ends see it: names, colours, the staff list and the tree, from
// the last login read whole. Reading it never waits for a synchronisation.
LoginSnapshotPtr CurrentLogin();

// Start-up: reads the stored login answer, when there is one, into the login store and the
// published snapshot. Problems are shown through the host; start-up goes on in every case.
void LoadStoredLogin(dvx::Host& host);

// Runs its function after each new snapshot, on the thread that published it (a synchronisation
// stage's): the function only hands the news on, without waiting. A publication under way may
// call it once more while the watch is destroyed, so it must not reach what dies with the owner.
class LoginWatch {
public:
    explicit LoginWatch(std::function<void()> onNewLogin);
    LoginWatch(const LoginWatch&) = delete;
    LoginWatch& operator=(const LoginWatch&) = delete;
    ~LoginWatch();

private:
    struct Subscription;
    std::unique_ptr<Subscription> subscription_;
};

}  // namespace DorvexMobile
