/*
 * Builds the XML answer to a log-in with XmlWriter, written in one pass into a string. RenderLogin
 * writes the session and identity, then every department, status, priority and staff member of the
 * desk, and then the department tree. WriteTree fills that tree from the tickets Desk::TicketsFor
 * returns for the member. With an unknown staffid, no department is marked assigned and the tree
 * is empty.
 */
#include "server/LoginDocument.h"

#include <algorithm>
#include <set>

#include "server/XmlWriter.h"

namespace dvx::server {
namespace {
// Linear search over the member's department ids; true when any entry equals value.
bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The tree shows the departments the member works in: assigned ones, and any that hold a ticket
// the member owns.
void WriteTree(XmlWriter& xml, const Desk& desk, const StaffMember& member) {
    std::vector<const Ticket*> mine = desk.TicketsFor(member.id);
    // Union of assigned departments and the departments of the member's tickets, with duplicates
    // removed; e.g. assigned {1, 2} plus tickets in 2 and 4 gives {1, 2, 4}.
    std::set<int> shown(member.departments.begin(), member.departments.end());
    for (const Ticket* t : mine) shown.insert(t->departmentid);

    xml.Open("tree");
    // Departments come out in the desk's order, not the set's; an id in the set with no matching
    // desk department produces nothing.
    for (const Department& department : desk.departments) {
        if (!shown.count(department.id)) continue;
        bool departmentNew = std::any_of(mine.begin(), mine.end(), [&](const Ticket* t) {
            return t->departmentid == department.id && t->isnew;
        });
        xml.Open("department");
        xml.Value("title", department.title);
        xml.Flag("isnew", departmentNew);
        xml.Value("departmentid", department.id);
        // Every status is written under every shown department, with count 0 when no ticket
        // matches, so each branch lists the full status set.
        for (const Status& status : desk.statuses) {
            int count = 0;
            bool statusNew = false;
            for (const Ticket* t : mine) {
                if (t->departmentid != department.id || t->statusid != status.id) continue;
                ++count;
                statusNew = statusNew || t->isnew;
            }
            xml.Open("status");
            xml.Value("title", status.title);
            xml.Flag("isnew", statusNew);
            xml.Value("count", count);
            xml.Value("ticketstatusid", status.id);
            xml.Flag("iscached", true);  // every counted ticket comes with the download
            xml.Close("status");
        }
        xml.Close("department");
    }
    xml.Close("tree");
}
}  // namespace

std::string RenderLogin(const Desk& desk, int staffid, const std::string& sessionid) {
    // Null for an unknown staffid; each use below checks it.
    const StaffMember* member = desk.FindStaff(staffid);
    std::string out;
    XmlWriter xml(out);
    xml.Declaration();
    xml.Open("login");
    xml.Value("sessionid", sessionid);
    xml.Value("version", kServerVersion);
    xml.Value("staffid", staffid);
    for (const Department& d : desk.departments) {
        xml.Open("department");
        xml.Value("departmentid", d.id);
        xml.Value("title", d.title);
        xml.Flag("isassigned", member && Contains(member->departments, d.id));
        xml.Close("department");
    }
    for (const Status& s : desk.statuses) {
        xml.Open("status");
        xml.Value("ticketstatusid", s.id);
        xml.Value("title", s.title);
        xml.Value("statuscolor", s.color);
        xml.Close("status");
    }
    for (const Priority& p : desk.priorities) {
        xml.Open("priority");
        xml.Value("priorityid", p.id);
        xml.Value("title", p.title);
        xml.Value("prioritycolor", p.color);
        xml.Close("priority");
    }
    for (const StaffMember& s : desk.staff) {
        xml.Open("staff");
        xml.Value("staffid", s.id);
        xml.Value("fullname", s.fullname);
        xml.Value("email", s.email);
        xml.Close("staff");
    }
    // The tree element is always present, even when empty.
    if (member) {
        WriteTree(xml, desk, *member);
    } else {
        xml.Open("tree");
        xml.Close("tree");
    }
    xml.Close("login");
    return out;
}

}  // namespace dvx::server
