/*
 * Keeps the user's seen marks on tickets and works out from them which tickets count as new.
 * NewActivity wraps a SeenMarks loaded from a TicketDatabase connection. The free functions open
 * the configured database themselves, and only when its file already exists; they turn any
 * dvx::Exception into false. ReadNewsState scans the ticket list through TicketListReader, keeps
 * the new tickets and counts the pending changes; NewsSince compares two such readings.
 */
#include "app/NewActivity.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "app/LoginData.h"
#include "app/TicketDatabase.h"
#include "app/TicketList.h"
#include "core/Exception.h"
#include "core/SyncRecords.h"
#include "store/DatabaseLifecycle.h"
#include "store/PendingChangeList.h"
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

namespace {

// The configured database as it is; false when there is none yet (opening would create it).
bool OpenExisting(TicketDatabase& database) {
    dvx::String path;
    std::error_code error;
    return ReadConfiguredPath(path) && std::filesystem::is_regular_file(path.ToUtf8(), error) &&
           database.Open(path);
}

}  // namespace

bool MarkOwnChangesSeen(const SyncReport& report) {
    std::vector<std::int32_t> ticketids;
    // Negative ticket ids are skipped, and the rest are sorted and de-duplicated: accepted changes
    // for tickets 7, 3 and 7 become [3, 7].
    for (const tagPUSHSUCCESS& change : report.accepted)
        if (change.ticketid >= 0) ticketids.push_back(change.ticketid);
    std::sort(ticketids.begin(), ticketids.end());
    ticketids.erase(std::unique(ticketids.begin(), ticketids.end()), ticketids.end());
    // When nothing was accepted there is nothing to mark, and that counts as success even without
    // a login.
    if (ticketids.empty()) return true;
    const LoginSnapshotPtr login = CurrentLogin();
    // Marking fails without a login or with a negative staff id.
    if (!login || login->staffid < 0) return false;
    // me is null when the staff list lacks the id; an empty name is passed then.
    const tagSTAFFMEMBER* me = login->StaffMember(login->staffid);
    try {
        TicketDatabase database;
        return OpenExisting(database) &&
               SeenMarks::MarkOwnActivitySeenInConfigured(database.Connection(), ticketids, login->staffid,
                                                          me ? me->fullname : dvx::String());
    } catch (const dvx::Exception&) {
        return false;
    }
}

bool ReadNewsState(NewsState& state) {
    // Cleared first, but a later failure can still leave tickets in fresh that were read before
    // it.
    state = {};
    try {
        TicketDatabase database;
        if (!OpenExisting(database)) return false;
        NewActivity marks;
        if (!marks.Load(database)) return false;
        TicketListReader reader(database);
        if (!reader.Start(ListQueryInputs{})) return false;
        bool failed = false;
        TicketRecord ticket;
        while (reader.Next(failed)) {
            // Only the id and activity are looked at for every row; the full record is read just
            // for new tickets.
            if (!marks.IsNew(reader.TicketId(), reader.LastActivity())) continue;
            reader.Read(ticket);
            state.fresh.push_back({ticket.ticketid, ticket.lastactivity, ticket.subject});
        }
        reader.Finish();
        // Next returns false both at the end and on failure; failed tells them apart, and a failed
        // scan throws the reading away.
        if (failed) return false;
        // Sorted by ticket id whatever order the query gave.
        std::sort(state.fresh.begin(), state.fresh.end(),
                  [](const NewTicket& a, const NewTicket& b) { return a.ticketid < b.ticketid; });
        std::vector<PendingChangeEntry> waiting;
        // A failed read of the pending changes fails the whole reading, even though fresh is
        // already filled.
        if (!ReadPendingChanges(database.Connection(), waiting)) return false;
        state.waiting = static_cast<std::int32_t>(waiting.size());
        return true;
    } catch (const dvx::Exception&) {
        return false;
    }
}

// Example: before holds ticket 5 at activity 100; after holds 5 at 120 and 8 at 90. Both are news,
// 5 because its activity moved and 8 because before lacked it. A ticket only in before is ignored.
std::vector<NewTicket> NewsSince(const NewsState& before, const NewsState& after) {
    std::unordered_map<std::int32_t, std::int64_t> known;
    for (const NewTicket& ticket : before.fresh) known.emplace(ticket.ticketid, ticket.lastactivity);
    std::vector<NewTicket> news;
    for (const NewTicket& ticket : after.fresh) {
        const auto found = known.find(ticket.ticketid);
        if (found == known.end() || found->second != ticket.lastactivity) news.push_back(ticket);
    }
    return news;
}

}  // namespace DorvexMobile
