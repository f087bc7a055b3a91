#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The help desk the server holds in memory. Plain records; the server guards a Desk with its own
// lock, so nothing here is thread-safe on its own.
namespace dvx::server {

struct Department {
    int id = 0;
    std::string title;
};

struct Status {
    int id = 0;
    std::string title;
    std::string color;  // "#rrggbb"
};

struct Priority {
    int id = 0;
    std::string title;
    std::string color;
};

struct StaffMember {
    int id = 0;
    std::string fullname;
    std::string email;
    std::string username;
    std::string passwordDigest;  // MD5 of the password, 32 lowercase hex digits
    std::vector<int> departments;  // the departments the member is assigned to
};

struct Post {
    int id = 0;
    int64_t dateline = 0;
    std::string fullname;
    std::string email;
    bool hasattachments = false;
    bool edited = false;
    int editedbystaffid = 0;
    int64_t editeddateline = 0;
    std::string creator = "client";  // "staff", "client", "thirdparty" or "recipient"
    bool isemailed = false;
    int staffid = 0;
    std::string contents;
};

struct Note {
    int id = 0;
    int64_t dateline = 0;
    std::string fullname;
    std::string contents;
    std::string type = "ticket";  // "ticket" or "user"
};

struct BillingEntry {
    int timetrackid = 0;
    int64_t dateline = 0;
    std::string creatorname;
    int timespent = 0;     // minutes
    int timebillable = 0;  // minutes
    std::string notes;
};

struct Attachment {
    int postid = 0;
    std::string filename;
    std::string data;
};

struct Ticket {
    int ticketid = 0;
    std::string displayid;
    bool isnew = false;
    int departmentid = 0;
    int statusid = 0;
    int priorityid = 0;
    int emailqueueid = 0;
    int userid = 0;
    int ownerstaffid = 0;  // 0: unassigned
    std::string fullname;
    std::string email;
    std::string lastreplier;
    std::string subject;
    int64_t dateline = 0;
    int64_t lastactivity = 0;
    int64_t laststaffreplytime = 0;
    int slaplanid = 0;
    int ticketslaplanid = 0;
    int64_t duetime = 0;  // 0: no due time
    std::string ipaddress;
    int flagtype = 0;
    bool isemailed = false;
    bool edited = false;
    int editedbystaffid = 0;
    int64_t editeddateline = 0;
    std::string creator = "client";  // "staff" or "client"
    bool hasdraft = false;
    bool isphonecall = false;
    bool isescalated = false;
    std::string phoneno;

    std::vector<Post> posts;
    std::vector<Note> notes;
    std::vector<BillingEntry> billing;
    std::vector<Attachment> attachments;
};

// A forward the desk was asked to send; recorded rather than mailed.
struct Forward {
    int ticketid = 0;
    int staffid = 0;
    std::string to;
    std::string contents;
    bool quote = false;
};

class Desk {
public:
    std::vector<Department> departments;
    std::vector<Status> statuses;
    std::vector<Priority> priorities;
    std::vector<StaffMember> staff;
    std::map<int, Ticket> tickets;  // by ticketid, so downloads come in a stable order
    std::vector<Forward> forwards;

    // Ids for new posts, notes and time entries continue above every id in use.
    int NextPostId() const;
    int NextNoteId() const;
    int NextTimeTrackId() const;

    const Department* FindDepartment(int id) const;
    const Status* FindStatus(int id) const;
    const Priority* FindPriority(int id) const;
    const StaffMember* FindStaff(int id) const;
    const StaffMember* FindStaffByUsername(const std::string& username) const;
    Ticket* FindTicket(int id);
    const Ticket* FindTicket(int id) const;

    // The tickets the member works on: every ticket of an assigned department and every ticket
    // the member owns, in ticket id order.
    std::vector<const Ticket*> TicketsFor(int staffid) const;

    // Empties the desk; the revision keeps counting up.
    void Clear();

    // A change of any kind; lets the server know a cached download is stale.
    uint64_t Revision() const { return revision_; }
    void Touch() { ++revision_; }

private:
    uint64_t revision_ = 0;
};

}  // namespace dvx::server
