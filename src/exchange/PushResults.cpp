/*
 * Maps the server's result and property texts to numeric codes and back. Keeps one process-wide
 * PushResults record of an upload's verdicts, guarded by a function-local critical section.
 * PushResultsLock enters that section when it is constructed and leaves it when it is destroyed,
 * so every access through it happens under the lock, including AddSyncError. Clear resets every
 * field between synchronisations.
 */
#include "exchange/PushResults.h"

namespace DorvexMobile {

std::int32_t ResultTypeFromText(const dvx::String& text) {
    static constexpr struct {
        const char16_t* text;
        std::int32_t type;
    } kTypes[] = {{u"reply", kResultReply},         {u"note", kResultNote},       {u"billing", kResultBilling},
                  {u"propchange", kResultPropChange}, {u"forward", kResultForward}, {u"delete", kResultDelete}};
    for (const auto& entry : kTypes)
        if (text == entry.text) return entry.type;
    return kResultOther;
}

static constexpr const char16_t* kPropertyNames[] = {u"owner", u"department", u"status", u"priority"};

std::int32_t PropertyCodeFromText(const dvx::String& text) {
    // The code indexes kPropertyNames directly, so the table's order must match the codes and
    // PROPERTY_NONE must equal its length; for example, "status" gives 2.
    for (std::int32_t code = 0; code < PROPERTY_NONE; ++code)
        if (text == kPropertyNames[code]) return code;
    return PROPERTY_NONE;
}

const char16_t* PropertyName(std::int32_t code) {
    return code >= 0 && code < PROPERTY_NONE ? kPropertyNames[code] : nullptr;
}

void PushResults::Clear() {
    successes = 0;
    errors = 0;
    successList.clear();
    errorList.clear();
    sentChanges.clear();
    removalFailed = false;
    held.clear();
}

void PushResults::AddError(const dvx::String& displayid, const dvx::String& message, std::int32_t type) {
    tagSYNCERROR error;
    error.ticketdisplayid = displayid;
    error.message = message;
    error.type = type;
    errorList.push_back(std::move(error));
}

PushResults& PushResults::Instance() {
    static PushResults instance;
    return instance;
}

dvx::CriticalSection& PushResults::Lock() {
    static dvx::CriticalSection lock;
    return lock;
}

// The reference is bound before the lock is entered, and the destructor leaves the lock, so it is
// held for exactly the guard's scope.
PushResultsLock::PushResultsLock() : results_(PushResults::Instance()) { PushResults::Lock().Enter(); }
PushResultsLock::~PushResultsLock() { PushResults::Lock().Leave(); }

void AddSyncError(const dvx::String& displayid, const dvx::String& message, std::int32_t type) {
    PushResultsLock results;
    results->AddError(displayid, message, type);
}

}  // namespace DorvexMobile
