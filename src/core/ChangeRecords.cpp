#include "core/ChangeRecords.h"

namespace DorvexMobile {

int KindOf(const PendingChange& change) noexcept {
    return TABLE_REPLIES + static_cast<int>(change.index());
}

const char16_t* KindName(int kind) noexcept {
    switch (kind) {
        case TABLE_REPLIES: return u"Reply";
        case TABLE_NEWNOTES: return u"Note";
        case TABLE_PROPCHANGES: return u"Propchange";
        case TABLE_FORWARD: return u"Forward";
        case TABLE_DELETES: return u"Delete";
        default: return u"General";
    }
}

const char16_t* PropertyTitle(std::int32_t type) noexcept {
    switch (type) {
        case PROPERTY_OWNER: return u"Owner";
        case PROPERTY_DEPARTMENT: return u"Department";
        case PROPERTY_STATUS: return u"Status";
        case PROPERTY_PRIORITY: return u"Priority";
        default: return u"INVALID";
    }
}

}  // namespace DorvexMobile
