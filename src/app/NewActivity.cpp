#include "app/NewActivity.h"

#include "app/TicketDatabase.h"
#include "store/SQLiteTickets.h"
#include "store/SeenMarks.h"

namespace DorvexMobile {

NewActivity::NewActivity() : marks_(std::make_unique<SeenMarks>()) {}

NewActivity::~NewActivity() = default;

bool NewActivity::Load(TicketDatabase& database) { return marks_->LoadConfigured(database.Connection()); }

bool NewActivity::IsNew(std::int32_t ticketid, std::int64_t lastactivity) const {
    return marks_->IsNew(ticketid, lastactivity);
}

bool MarkTicketSeen(std::int32_t ticketid, std::int64_t lastactivity) {
    return SeenMarks::MarkSeenInConfigured(ticketid, lastactivity);
}

}  // namespace DorvexMobile
