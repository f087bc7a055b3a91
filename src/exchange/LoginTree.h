#pragma once
#include <vector>

#include "core/CriticalSection.h"
#include "core/LoginRecords.h"
#include "exchange/DepartmentTree.h"

namespace DorvexMobile {

// The department tree as a login builds it: the nodes in their order, for the snapshot the front
// ends draw their tree from. Its lock keeps the order of locks a login takes.
class LoginTree : public DepartmentTree {
public:
    void Lock() override { lock_.Enter(); }
    void Unlock() noexcept override { lock_.Leave(); }
    void Clear() override { nodes_.clear(); }
    bool AddRoot() override { return true; }
    bool AddDepartment(const tagTREEDEPARTMENT& department) override {
        nodes_.emplace_back(department);
        return true;
    }
    bool AddStatus(const tagTREESTATUS& status) override {
        nodes_.emplace_back(status);
        return true;
    }
    void ShowSelection() override {}

    // The nodes since the last Clear; call with the lock held.
    const std::vector<TreeNodeRecord>& Nodes() const noexcept { return nodes_; }

private:
    dvx::CriticalSection lock_;
    std::vector<TreeNodeRecord> nodes_;
};

}  // namespace DorvexMobile
