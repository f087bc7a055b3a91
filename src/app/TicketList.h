#pragma once
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "core/DatabaseRecords.h"
#include "core/String.h"
#include "core/TicketListRecords.h"
#include "core/TicketRecord.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class NewActivity;
class TicketDatabase;

// Listing the tickets: the list query's inputs, its rows, and the window's filling of the list.
// The list's order is in ListOrder.h.

// The query inputs as the settings hold them now (f_s, s_o, s_t, v_o), with the logged-in staff
// member of the login snapshot when a view needs it.
ListQueryInputs CurrentListQueryInputs();

// Reads the rows of the list query over an open database, one at a time, in the query's order.
class TicketListReader {
public:
    explicit TicketListReader(TicketDatabase& database);
    TicketListReader(const TicketListReader&) = delete;
    TicketListReader& operator=(const TicketListReader&) = delete;
    ~TicketListReader();

    // Prepares the query for inputs. False when the database refused it (QueryErrorText says why).
    bool Start(const ListQueryInputs& inputs);
    // "An error occurred while querying the database! SQL Error #%d: '%s'", with the database's own.
    dvx::String QueryErrorText() const;

    // Steps to the next row; false at the end, and on a failure (failed then set).
    bool Next(bool& failed);
    // The current row whole.
    void Read(TicketRecord& ticket) const;
    // The five fields a printed listing shows, as UTF-8 views valid until the next step or Read.
    void ReadListed(TicketListFields& fields) const;
    // A number of the current row, read alone: the one the list is sorted by, the ticket's id, and
    // its last activity.
    std::int32_t SortNumber() const;
    std::int32_t TicketId() const;
    std::int32_t LastActivity() const;

    // Ends the reading; the database is free again for other statements.
    void Finish();

private:
    struct Query;
    TicketDatabase& database_;
    std::unique_ptr<Query> query_;
};

// Every ticket marked for deletion, read once for a whole listing; false when they could not be
// read, so that no row is shown without its mark.
bool ReadDeletionMarks(TicketDatabase& database, std::unordered_set<std::int32_t>& ticketids);

// Where the window's list takes the rows it is filled with.
class TicketListSink {
public:
    virtual ~TicketListSink() = default;
    // A row, in the query's order.
    virtual void Add(const TicketRecord& ticket, bool markedForDeletion) = 0;
    // Every row is there: they go into the list's order (ListOrder.h) by a stored sort column.
    virtual void Sort(std::uint32_t storedColumn, std::uint32_t direction) = 0;
    // The rows whose ticket moved since the user last opened it are marked. When the marks could
    // not be read this is not called and no row is marked: the list matters more than its marks.
    virtual void MarkNew(const NewActivity& marks) = 0;
};

// The rows of the list query for inputs over an open database, with their deletion marks, in the
// query's order. False when the query or the rows failed; the rows read until then were added.
bool ReadTicketList(TicketDatabase& database, const ListQueryInputs& inputs, TicketListSink& sink);

// The window's filling of the ticket list, on its loader's thread: makes sure of the database
// (asking through the host, the listener hearing of dropped login data), then reads the rows the
// inputs select (taken when the filling was asked for) under the wait cursor, puts them in the
// list's order and marks the new ones.
// False when there is nothing to show: stopped by the user's answers, or failed, and then "An error
// occurred while querying the database!" was shown (after the database's own error when it has one).
bool LoadTicketList(dvx::Host& host, DatabaseResetListener* listener, const ListQueryInputs& inputs,
                    TicketListSink& sink);

}  // namespace DorvexMobile
