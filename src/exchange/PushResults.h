#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/CriticalSection.h"
#include "core/String.h"
#include "core/SyncRecords.h"
#include "store/ChangeRecords.h"

namespace DorvexMobile {

// "reply" -> 4 ... "delete" -> 9; any other text 11. Case-sensitive.
std::int32_t ResultTypeFromText(const dvx::String& text);
// "owner" -> PROPERTY_OWNER ... "priority" -> PROPERTY_PRIORITY; any other text PROPERTY_NONE.
std::int32_t PropertyCodeFromText(const dvx::String& text);
// The element text of a property code ("owner" ...), or null for a code without one.
const char16_t* PropertyName(std::int32_t code);

// One synchronisation's verdicts. There is one for the process, reached only through
// PushResultsLock; the upload step takes it after the XMLMgr lock.
class PushResults {
public:
    virtual ~PushResults() = default;

    std::int32_t successes = 0;  // as the server reports them, not the list lengths
    std::int32_t errors = 0;
    std::vector<tagPUSHSUCCESS> successList;
    std::vector<tagSYNCERROR> errorList;
    // The pending rows exactly as the push document carried them: an accepted change leaves the
    // queue only while its row still holds these values.
    std::vector<PendingChange> sentChanges;
    // Accepted changes stayed queued because they could not be removed; the record of the
    // upload keeps them, so the next synchronisation removes them instead of sending them again.
    bool removalFailed = false;
    // Changes kept back from this upload because an interrupted one may have delivered them.
    std::vector<tagHELDCHANGE> held;

    void Clear();
    void AddError(const dvx::String& displayid, const dvx::String& message, std::int32_t type);

private:
    friend class PushResultsLock;
    PushResults() = default;
    static PushResults& Instance();
    static dvx::CriticalSection& Lock();
};

// The process's PushResults with its lock held for the lifetime of this object.
class PushResultsLock {
public:
    PushResultsLock();
    PushResultsLock(const PushResultsLock&) = delete;
    PushResultsLock& operator=(const PushResultsLock&) = delete;
    ~PushResultsLock();

    PushResults& operator*() const noexcept { return results_; }
    PushResults* operator->() const noexcept { return &results_; }

private:
    PushResults& results_;
};

// Appends a local problem to the process's error list, under its lock.
void AddSyncError(const dvx::String& displayid, const dvx::String& message, std::int32_t type);

}  // namespace DorvexMobile
