#pragma once
#include "core/LoginRecords.h"

namespace DorvexMobile {

// The department and status tree that a login answer rebuilds. The user interface implements
// it; ParseLogin takes its lock (after the XMLMgr lock) for the whole rebuild.
class DepartmentTree {
public:
    virtual ~DepartmentTree() = default;

    // The tree's own lock; recursive.
    virtual void Lock() = 0;
    virtual void Unlock() noexcept = 0;

    virtual void Clear() = 0;
    // The root node "View All".
    virtual bool AddRoot() = 0;
    virtual bool AddDepartment(const tagTREEDEPARTMENT& department) = 0;
    // Adds the status under the department node whose text is status.departmenttitle.
    virtual bool AddStatus(const tagTREESTATUS& status) = 0;
    // Called once all nodes are in.
    virtual void ShowSelection() = 0;

    // Standard Lockable, for std::lock_guard.
    void lock() { Lock(); }
    void unlock() noexcept { Unlock(); }
};

}  // namespace DorvexMobile
