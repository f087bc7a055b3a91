#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

namespace DorvexMobile {

class SeenMarks;
class TicketDatabase;
struct SyncReport;

// New-activity marks: a ticket is new when it moved since the user last opened it. The marks are
// the user's own, kept beside the configured database; before there are any, the tickets already
// there count as seen.
class NewActivity {
public:
    NewActivity();
    NewActivity(const NewActivity&) = delete;
    NewActivity& operator=(const NewActivity&) = delete;
    ~NewActivity();

    // Reads the marks of the configured database, taking their first baseline from database when
    // there is none. False when they could not be read: then no ticket is new.
    bool Load(TicketDatabase& database);
    bool IsNew(std::int32_t ticketid, std::int64_t lastactivity) const;

private:
    std::unique_ptr<SeenMarks> marks_;
};

// The user opened (or was shown) the ticket as of lastactivity: it is no longer new. A mark never
// moves backwards. False when the mark could not be written.
bool MarkTicketSeen(std::int32_t ticketid, std::int64_t lastactivity);

// After a synchronisation: a change of the user's own that the server accepted comes back with the
// download and moves its ticket; that is not new to the user, unless somebody else's post or note
// came with it. Marks those tickets seen in the configured database. False when that failed.
bool MarkOwnChangesSeen(const SyncReport& report);

// One ticket with new activity.
struct NewTicket {
    std::int32_t ticketid = -1;
    std::int64_t lastactivity = 0;
    dvx::String subject;
};

// What the desktop is told about: every ticket with new activity (by ticket id) and the number of
// changes waiting to be sent.
struct NewsState {
    std::vector<NewTicket> fresh;
    std::int32_t waiting = 0;
};

// Reads it from the configured database, asking nobody. False when it could not be read (no
// database yet, or a failed query).
bool ReadNewsState(NewsState& state);

// What came between two readings: the tickets new in after that before did not hold as new with the
// same activity.
std::vector<NewTicket> NewsSince(const NewsState& before, const NewsState& after);

}  // namespace DorvexMobile
