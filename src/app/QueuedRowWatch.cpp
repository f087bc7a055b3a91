/*
 * Remembers a queued row as the text of its values and compares the row queued now against that
 * text. MayReplace asks the user through the host when the two differ. Seen must come first:
 * otherwise the remembered text is empty and any queued row counts as replaced.
 */
#include "app/QueuedRowWatch.h"

#include "app/QueueDatabase.h"
#include "core/Host.h"
#include "store/ChangeQueue.h"

namespace DorvexMobile {

template <typename Record>
void QueuedRowWatch<Record>::Seen(const Record* record) {
    // Reset first, so a null record leaves the empty text that stands for no row.
    seen_ = dvx::String();
    if (record) ValuesText(*record, seen_);
}

template <typename Record>
std::optional<Record> QueuedRowWatch<Record>::Replaced(QueueDatabase& database, std::int32_t ticketid) const {
    Record now;
    bool found = false;
    // A failed read or a missing row yields nothing, letting the write go ahead.
    if (!ReadQueuedChange(database.Connection(), ticketid, now, found) || !found) return std::nullopt;
    dvx::String text;
    // Rows are compared by their values text, so a row rewritten with the same values still counts
    // as seen.
    if (!ValuesText(now, text) || text == seen_) return std::nullopt;
    return now;
}

template <typename Record>
bool QueuedRowWatch<Record>::MayReplace(QueueDatabase& database, std::int32_t ticketid, dvx::Host& host,
                                        const char16_t* what) const {
    if (!Replaced(database, ticketid)) return true;
    dvx::String question;
    question.Format(u"Another %s has been queued for this ticket since it was shown here. Replace it?", what);
    return dvx::AskQuestion(host, question);
}

// Explicit instantiations for the three record types the header declares extern.
template class QueuedRowWatch<tagREPLY>;
template class QueuedRowWatch<tagNEWNOTE>;
template class QueuedRowWatch<tagFORWARD>;

}  // namespace DorvexMobile
