/*
 * Creates the libcurl share used by the requests of one synchronisation, with locking so that
 * requests on several threads can use it at once. The handle is kept only when every option is
 * accepted; otherwise it is freed and Handle stays null.
 */
#include "transport/TransferShare.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace dvx {

struct TransferShare::Share {
    CURLSH* handle = nullptr;
    // Holds one mutex per kind of shared data, indexed by curl_lock_data. Lock ignores the access
    // mode, so readers also lock exclusively.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

TransferShare::TransferShare() : share_(std::make_unique<Share>()) {
    static std::once_flag once;
    // libcurl's global set-up runs once per process, before the first share is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURLSH* handle = curl_share_init();
    if (!handle) return;
    const bool configured = curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::Lock) == CURLSHE_OK &&
                            curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::Unlock) == CURLSHE_OK &&
                            curl_share_setopt(handle, CURLSHOPT_USERDATA, share_.get()) == CURLSHE_OK &&
                            curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                            curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (configured) share_->handle = handle;
    else curl_share_cleanup(handle);
}

TransferShare::~TransferShare() {
    if (share_->handle) curl_share_cleanup(share_->handle);
}

void* TransferShare::Handle() const noexcept { return share_->handle; }

}  // namespace dvx
