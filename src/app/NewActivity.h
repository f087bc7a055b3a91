#pragma once
#include <cstdint>
#include <memory>

namespace DorvexMobile {

class SeenMarks;
class TicketDatabase;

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

}  // namespace DorvexMobile
