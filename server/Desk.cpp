/*
 * Lookups and id allocation over the in-memory Desk. Finders scan the vectors for an id or
 * username, or look a ticket up in the map, and return null when nothing matches. The Next*Id
 * methods scan every ticket's posts, notes or time entries and return one above the highest, so
 * ids are unique across the whole desk rather than per ticket. Clear empties every container and
 * then calls Touch, so the revision still moves forward.
 */
#include "server/Desk.h"

#include <algorithm>

namespace dvx::server {
namespace {
// Works on any container whose items have an id. It returns the first match, or null, with the
// same constness as the list.
template <typename List>
auto FindById(List& list, int id) -> decltype(&list.front()) {
    auto it = std::find_if(list.begin(), list.end(), [id](const auto& item) { return item.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// pick gives one ticket's highest id. highest starts at 0, so an empty desk gives 1, and ticket
// maxima of 9 and 5 give 10.
template <typename Pick>
int NextAbove(const std::map<int, Ticket>& tickets, Pick pick) {
    int highest = 0;
    for (const auto& [id, ticket] : tickets) highest = std::max(highest, pick(ticket));
    return highest + 1;
}
}  // namespace

int Desk::NextPostId() const {
    return NextAbove(tickets, [](const Ticket& t) {
        int m = 0;
        for (const Post& p : t.posts) m = std::max(m, p.id);
        return m;
    });
}

int Desk::NextNoteId() const {
    return NextAbove(tickets, [](const Ticket& t) {
        int m = 0;
        for (const Note& n : t.notes) m = std::max(m, n.id);
        return m;
    });
}

int Desk::NextTimeTrackId() const {
    return NextAbove(tickets, [](const Ticket& t) {
        int m = 0;
        for (const BillingEntry& b : t.billing) m = std::max(m, b.timetrackid);
        return m;
    });
}

// Touch comes after the clearing, so a cached download made before it is seen as stale.
void Desk::Clear() {
    departments.clear();
    statuses.clear();
    priorities.clear();
    staff.clear();
    tickets.clear();
    forwards.clear();
    Touch();
}

// Pointers into these vectors stop being valid once the vector reallocates or is cleared.
const Department* Desk::FindDepartment(int id) const { return FindById(departments, id); }
const Status* Desk::FindStatus(int id) const { return FindById(statuses, id); }
const Priority* Desk::FindPriority(int id) const { return FindById(priorities, id); }
const StaffMember* Desk::FindStaff(int id) const { return FindById(staff, id); }

const StaffMember* Desk::FindStaffByUsername(const std::string& username) const {
    auto it = std::find_if(staff.begin(), staff.end(),
                           [&](const StaffMember& s) { return s.username == username; });
    return it == staff.end() ? nullptr : &*it;
}

// Map lookup by ticketid; pointers into the map stay valid until that ticket is erased or the desk
// is cleared.
Ticket* Desk::FindTicket(int id) {
    auto it = tickets.find(id);
    return it == tickets.end() ? nullptr : &it->second;
}

const Ticket* Desk::FindTicket(int id) const {
    auto it = tickets.find(id);
    return it == tickets.end() ? nullptr : &it->second;
}

// An unknown staffid gives an empty list. A ticket that is both in an assigned department and
// owned by the member is added once, and the map keeps the result in ticketid order.
std::vector<const Ticket*> Desk::TicketsFor(int staffid) const {
    std::vector<const Ticket*> selected;
    const StaffMember* member = FindStaff(staffid);
    if (!member) return selected;
    for (const auto& [id, ticket] : tickets) {
        bool assigned = std::find(member->departments.begin(), member->departments.end(),
                                  ticket.departmentid) != member->departments.end();
        if (assigned || ticket.ownerstaffid == staffid) selected.push_back(&ticket);
    }
    return selected;
}

}  // namespace dvx::server
