#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// What a download left of each ticket, so that the next download rewrites only the tickets whose
// answer changed. Kept in the side file (its tables named "import_..."), for one import
// generation only: a side file of another generation, or none, means a full rewrite.

using TicketDigest = std::array<unsigned char, 32>;

// Row ids a ticket's rows took in one table: consecutive inserts at the end of the table.
struct RowSpan {
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool Empty() const noexcept { return last < first; }
    void Add(std::int64_t rowid) noexcept {
        if (Empty()) first = rowid;
        last = rowid;
    }
};

struct TicketFootprint {
    std::optional<std::int64_t> ticketid;  // none when the chunk's id is not a number
    // The digest of the ticket's chunk; none once a local write made its rows differ from it.
    std::optional<TicketDigest> digest;
    std::int64_t ticketRow = 0;  // row id in tickets; 0 when the chunk gave no tickets row
    RowSpan posts, notes, billing;
};

struct KnownTickets {
    std::vector<TicketFootprint> tickets;  // in download order
    // The last local write recorded when the footprints were read (see ForgetTicketDigest).
    std::int64_t forgetMark = 0;
};

// Rows per downloaded table (tickets, ticketposts, notes, billing).
using RowCounts = std::array<std::int64_t, 4>;

// The rows the footprints name, per table.
RowCounts RowsOf(std::span<const TicketFootprint> tickets);

// Whether answerDigest (AnswerStream::BodyDigest) names the answer the last import of generation
// read, with no local write to its rows since; rows then holds the rows that import left.
bool IsLastAnswer(const dvx::String& databasePath, std::int64_t generation, const std::string& answerDigest,
                  RowCounts& rows);

// The tickets an import rewrote or removed, against the generation it started from: what is
// derived from their rows (the search index) needs new entries for those tickets alone.
struct ImportDelta {
    std::int64_t from = 0;
    std::vector<std::int64_t> tickets;
};

// A ticket of a delta as the rows hold it now: the footprints the import left with its id (none
// when the ticket went).
struct ChangedTicket {
    std::int64_t ticketid = 0;
    std::vector<TicketFootprint> footprints;
};

// On side (a connection of the side file, which may be inside a transaction): the tickets the
// import of toGeneration changed since fromGeneration, in ticket id order. False when no import
// recorded that step (a full rewrite, another generation, an older side file).
bool LoadImportDelta(dvx::SQLite& side, std::int64_t fromGeneration, std::int64_t toGeneration,
                     std::vector<ChangedTicket>& changed);

// On side: every ticket the import of generation left, with its footprints, in ticket id order.
// False when the side file's footprints belong to another generation.
bool LoadRecordedTickets(dvx::SQLite& side, std::int64_t generation, std::vector<ChangedTicket>& tickets);

// Reads the footprints the last import left, when they belong to generation (non-zero). False
// when there are none to trust; known.forgetMark is read either way.
bool LoadTicketDigests(const dvx::String& databasePath, std::int64_t generation, KnownTickets& known);

// After the import of generation committed: replaces the footprints with these. Digests of
// tickets written locally since forgetMark are dropped on the way in. answerDigest, when not
// empty, names the answer whose text the rows are exactly (see IsLastAnswer); it is kept only
// when no local write came since forgetMark. False when the side file could not be written; it
// then still names an older generation, which is never trusted. delta, when given, records
// which tickets the import changed; without it a delta recorded for another generation goes.
bool SaveTicketDigests(const dvx::String& databasePath, std::int64_t generation,
                       std::span<const TicketFootprint> tickets, std::int64_t forgetMark,
                       const std::string& answerDigest = {}, const ImportDelta* delta = nullptr);

// Before a local write to a ticket's downloaded row, inside the database's write transaction:
// the row no longer is what its chunk gives, so a download repeating that chunk must rewrite it.
// False when this could not be recorded; the caller must not write the row then.
bool ForgetTicketDigest(dvx::SQLite& database, std::int64_t ticketid);

// Deletes the rows a footprint names from the four downloaded tables.
bool DeleteTicketRows(dvx::SQLite& database, const TicketFootprint& ticket);

// The number of rows in tickets, ticketposts, notes and billing, in that order; false when they
// cannot be counted.
bool CountDownloadedRows(dvx::SQLite& database, RowCounts& counts);

// Renumbers tickets rows, each pair (from, to); the targets may be row ids in use before.
bool MoveTicketRows(dvx::SQLite& database, std::span<const std::pair<std::int64_t, std::int64_t>> moves);

}  // namespace DorvexMobile
