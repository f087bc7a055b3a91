#pragma once
#include <cstdint>
#include <optional>

#include "core/ChangeRecords.h"
#include "core/String.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class QueueDatabase;

// The window, dorvex in a terminal and a synchronisation share the queue, which holds one reply,
// one note and one forward per ticket. A writer remembers the row it last showed or wrote for its
// ticket (a command has shown none); before it replaces the row it learns whether another program
// has queued something else there since, so that work is never replaced unseen.
// Record: tagREPLY, tagNEWNOTE or tagFORWARD.
template <typename Record>
class QueuedRowWatch {
public:
    // The row as shown or written; null when none was queued.
    void Seen(const Record* record);

    // The row queued now when it is not the one seen: what a write would replace unseen. Nothing
    // when it is the one seen, is gone (sent meanwhile) or cannot be read: the write that follows
    // then replaces nothing or says what is wrong.
    std::optional<Record> Replaced(QueueDatabase& database, std::int32_t ticketid) const;

    // A form of the window: when Replaced finds a row, asks "Another <what> has been queued for
    // this ticket since it was shown here. Replace it?". False when the user keeps that row.
    bool MayReplace(QueueDatabase& database, std::int32_t ticketid, dvx::Host& host, const char16_t* what) const;

private:
    dvx::String seen_;  // the row's values as the queue writes them; empty for none
};

extern template class QueuedRowWatch<tagREPLY>;
extern template class QueuedRowWatch<tagNEWNOTE>;
extern template class QueuedRowWatch<tagFORWARD>;

}  // namespace DorvexMobile
