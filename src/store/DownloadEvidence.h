#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/ChangeRecords.h"
#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// How the download names a billing entry's worker: staff ids to full names, from the login data.
using StaffNames = std::map<std::int32_t, dvx::String>;

// Clocks of the device and the server may differ by this much: a row the server dated this long
// before the upload began may still be what it made of it. A row the device already had when it
// sent never counts, whatever its date.
inline constexpr std::int64_t kClockAllowanceSeconds = 600;

// One downloaded row that looks like a change: its id and the server's date of it.
struct LookAlike {
    std::int64_t id = 0;
    std::int64_t dateline = 0;
};

// The downloaded rows that look like change: for a reply, the posts of its ticket with its text;
// for a note, the ticket's notes with its text (and its kind, when the download names one); for
// a billing entry, the ticket's entries with the same worker, times and notes. Line ends are
// compared as one. Other kinds have none. False when the database could not be read.
bool FindLookAlikes(dvx::SQLite& db, const PendingChange& change, const StaffNames& staff,
                    std::vector<LookAlike>& found);

// What the downloaded tables say of a change that an upload may have carried to the server.
enum class Evidence {
    Shown,       // the server holds it
    NotShown,    // nothing shows it: it did not arrive, as far as the download can tell
    Unknowable,  // a forward leaves no trace in a download
};

// Whether the download shows change, sent at sentAt: a look-alike dated since then that is not
// among taken (the ids the device had when it sent, and those that showed other changes); a
// property change the ticket already carries; a deletion whose ticket is gone. shownBy (optional)
// receives the id of the look-alike that shows it. False when the database could not be read.
bool DownloadShows(dvx::SQLite& db, const PendingChange& change, std::int64_t sentAt,
                   std::span<const std::int64_t> taken, const StaffNames& staff, Evidence& evidence,
                   std::int64_t* shownBy = nullptr);

}  // namespace DorvexMobile
