#pragma once
#include <cstdint>

#include "core/Host.h"
#include "core/String.h"
#include "store/ChangeQueue.h"

namespace DorvexMobile {

// The window, dorvex in a terminal and a synchronisation share the queue. A form remembers the
// queued row it last showed or wrote for its ticket; before it replaces the row it asks when
// another program has queued something else there since, so that work is never replaced unseen.
template <typename Record>
class QueuedRowWatch {
public:
    // The row as shown or written; null when none was queued.
    void Seen(const Record* record) {
        seen_ = dvx::String();
        if (record) ValuesText(*record, seen_);
    }

    // False when the user keeps the other row. A row that is gone (sent meanwhile) or cannot be
    // read does not ask: the write that follows replaces nothing or says what is wrong.
    bool MayReplace(dvx::SQLite& connection, std::int32_t ticketid, dvx::Host& host, const char16_t* what) const {
        Record now;
        bool found = false;
        if (!ReadQueuedChange(connection, ticketid, now, found) || !found) return true;
        dvx::String text;
        if (!ValuesText(now, text) || text == seen_) return true;
        dvx::String question;
        question.Format(u"Another %s has been queued for this ticket since it was shown here. Replace it?", what);
        return dvx::AskQuestion(host, question);
    }

private:
    dvx::String seen_;
};

}  // namespace DorvexMobile
