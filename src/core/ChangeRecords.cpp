/*
 * Gives each pending change its table number, compares two changes field by field, and names
 * change kinds and property types for display. The kind is derived from the variant's alternative
 * position, so the order of PendingChange must match the table numbers 4 to 9.
 */
#include "core/ChangeRecords.h"

namespace DorvexMobile {

int KindOf(const PendingChange& change) noexcept {
    // For example, tagPROPCHANGE is alternative 3, giving 4 + 3 = 7, which is TABLE_PROPCHANGES.
    // Reordering the variant would renumber every kind.
    return TABLE_REPLIES + static_cast<int>(change.index());
}

namespace {

bool Same(const tagREPLY& a, const tagREPLY& b) {
    return a.ticketid == b.ticketid && a.contents == b.contents && a.filename == b.filename &&
           a.hw_filename == b.hw_filename;
}
bool Same(const tagNEWNOTE& a, const tagNEWNOTE& b) {
    return a.ticketid == b.ticketid && a.contents == b.contents && a.type == b.type;
}
bool Same(const tagBILLABLE& a, const tagBILLABLE& b) {
    return a.ticketid == b.ticketid && a.billingid == b.billingid && a.workerid == b.workerid &&
           a.timespent == b.timespent && a.timebillable == b.timebillable && a.notes == b.notes;
}
bool Same(const tagPROPCHANGE& a, const tagPROPCHANGE& b) {
    return a.ticketid == b.ticketid && a.data == b.data && a.type == b.type;
}
bool Same(const tagFORWARD& a, const tagFORWARD& b) {
    return a.ticketid == b.ticketid && a.fwdto == b.fwdto && a.contents == b.contents && a.quote == b.quote;
}
bool Same(const tagDELETE& a, const tagDELETE& b) { return a.ticketid == b.ticketid; }

}  // namespace

bool SameChange(const PendingChange& a, const PendingChange& b) noexcept {
    // The alternatives are compared first, so the std::get in the visitor always finds b holding
    // the same type as a and cannot throw.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& first) {
            // Overload resolution picks the Same that matches first's type; a new alternative
            // needs its own Same.
            return Same(first, std::get<std::decay_t<decltype(first)>>(b));
        },
        a);
}

// TABLE_BILLABLE (6) has no case, so a billing change is named "General".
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
