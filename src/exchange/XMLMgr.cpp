/*
 * Holds the single store and its lock as function-local statics, built on first use. XMLMgrLock
 * fetches the store and enters that lock for its lifetime. PublishSnapshot copies the staff id and
 * the four lists into a fresh LoginSnapshot and hands it to PublishLogin.
 */
#include "exchange/XMLMgr.h"

#include <mutex>

#include "exchange/LoginPublication.h"

namespace DorvexMobile {

XMLMgr::XMLMgr() = default;
XMLMgr::~XMLMgr() = default;

XMLMgr& XMLMgr::Instance() {
    static XMLMgr instance;
    return instance;
}

dvx::CriticalSection& XMLMgr::Lock() {
    static dvx::CriticalSection lock;
    return lock;
}

void XMLMgr::Clear() {
    sessionid_.Clear();
    version_.Clear();
    staffid_ = -1;
    staff_.clear();
    departments_.clear();
    statuses_.clear();
    priorities_.clear();
}

void XMLMgr::PublishSnapshot() {
    auto snapshot = std::make_shared<LoginSnapshot>();
    snapshot->staffid = staffid_;
    snapshot->departments = departments_;
    snapshot->statuses = statuses_;
    snapshot->priorities = priorities_;
    snapshot->staff = staff_;
    // The tree is copied, under its own lock, only when it is the store's own; with a tree set
    // through SetDepartmentTree the snapshot's tree stays as constructed.
    if (tree_ == &ownTree_) {
        const std::lock_guard hold(ownTree_);
        snapshot->tree = ownTree_.Nodes();
    }
    PublishLogin(std::move(snapshot));
}

XMLMgrLock::XMLMgrLock() : mgr_(XMLMgr::Instance()) { XMLMgr::Lock().Enter(); }
XMLMgrLock::~XMLMgrLock() { XMLMgr::Lock().Leave(); }

}  // namespace DorvexMobile
