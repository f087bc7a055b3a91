#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// New-activity marks: a ticket is new when its lastactivity is later than when the user last
// opened it. What the user saw is kept per ticket in the side file (SideFile.h); it is the user's
// own data, so no rebuild of derived data and no download touches it.
//
// Before the first baseline nothing is new. The baseline is taken once the database has had a
// download: the tickets then on the device count as seen, so the first download of a new
// database marks nothing. After it, a ticket that arrives is new.
class SeenMarks {
public:
    // Reads the marks; when there is no baseline yet and database has had a download, first takes
    // one from its tickets (another process may take it at the same moment; one wins, both read
    // the same). False when the side file could not be read or written.
    bool Load(dvx::SQLite& database, dvx::SQLite& side);

    bool IsNew(std::int32_t ticketid, std::int64_t lastactivity) const;

    // The user opened the ticket as of lastactivity. Never moves a mark backwards, so an older
    // window closing after a newer open cannot bring the mark back.
    static bool MarkSeen(dvx::SQLite& side, std::int32_t ticketid, std::int64_t lastactivity);

    // The user's own changes came back with a download: each of ticketids whose activity since
    // its mark shows no post of anyone but staffid and no note of anyone but fullname is marked
    // seen as of its lastactivity now. A ticket without a mark stays as it is. Property changes
    // leave no trace, so one by somebody else in the same moment passes for the user's own.
    static bool MarkOwnActivitySeen(dvx::SQLite& database, dvx::SQLite& side, const std::vector<std::int32_t>& ticketids,
                                    std::int32_t staffid, const dvx::String& fullname);

    // The same on the side file of the configured database.
    bool LoadConfigured(dvx::SQLite& database);
    static bool MarkSeenInConfigured(std::int32_t ticketid, std::int64_t lastactivity);
    static bool MarkOwnActivitySeenInConfigured(dvx::SQLite& database, const std::vector<std::int32_t>& ticketids,
                                                std::int32_t staffid, const dvx::String& fullname);

private:
    bool baseline_ = false;
    std::unordered_map<std::int32_t, std::int64_t> seen_;
};

}  // namespace DorvexMobile
