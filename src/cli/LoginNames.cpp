#include "cli/LoginNames.h"

#include "exchange/XMLMgr.h"

namespace dvx::cli {

LoginNames::LoginNames() {
    DorvexMobile::XMLMgrLock mgr;
    staffId_ = mgr->StaffId();
    for (const auto& s : mgr->Statuses()) statuses_[s.ticketstatusid] = s.title;
    for (const auto& p : mgr->Priorities()) priorities_[p.priorityid] = p.title;
    for (const auto& d : mgr->Departments()) departments_[d.departmentid] = d.title;
    for (const auto& m : mgr->StaffMembers()) staff_[m.staffid] = m.fullname;
}

String LoginNames::Find(const std::map<std::int32_t, String>& names, std::int32_t id) {
    const auto it = names.find(id);
    if (it != names.end()) return it->second;
    String number;
    number.Format(u"%d", id);
    return number;
}

String LoginNames::Owner(std::int32_t id) const {
    if (id == 0) return u"- Unassigned -";
    return Find(staff_, id);
}

}  // namespace dvx::cli
