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

}  // namespace DorvexMobile
