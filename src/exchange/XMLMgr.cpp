#include "exchange/XMLMgr.h"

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

XMLMgrLock::XMLMgrLock() : mgr_(XMLMgr::Instance()) { XMLMgr::Lock().Enter(); }
XMLMgrLock::~XMLMgrLock() { XMLMgr::Lock().Leave(); }

}  // namespace DorvexMobile
