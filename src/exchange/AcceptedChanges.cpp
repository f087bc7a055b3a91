#include "exchange/AcceptedChanges.h"

#include "core/Host.h"
#include "exchange/AttachmentFolder.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLValue.h"
#include "store/SQLiteTickets.h"
#include "store/Schema.h"
#include "sync/EventSink.h"

namespace DorvexMobile {
namespace {

bool RemoveAccepted(dvx::SQLite& connection, const tagPUSHSUCCESS& success) {
    std::int64_t key = 0;
    switch (success.type) {
        case kResultReply:
        case kResultNote:
        case kResultForward:
        case kResultDelete:
            return RemoveByKey(success.ticketid, success.type, connection);
        case kResultBilling:
            return ParseInteger(success.data.View(), key) && RemoveBillingEntry(connection, success.ticketid,
                                                                                static_cast<std::int32_t>(key));
        case kResultPropChange:
            return ParseInteger(success.data.View(), key) && RemovePropertyChange(connection, success.ticketid,
                                                                                  static_cast<std::int32_t>(key));
        default:
            return false;
    }
}

}  // namespace

bool FlushAcceptedChanges(dvx::SQLite& connection, const std::vector<tagPUSHSUCCESS>& successes) {
    bool flushed = true;
    for (const tagPUSHSUCCESS& success : successes)
        if (!RemoveAccepted(connection, success)) flushed = false;
    return flushed;
}

void ApplyAcceptedChanges(dvx::Host& host, XMLEventSink* sink) {
    PushResultsLock results;
    SQLiteTickets db;
    bool flushed = false;
    if (OpenConfigured(db, host)) {
        if (sink) sink->OnStatusText(u"Flushing Client Data...");
        flushed = FlushAcceptedChanges(db, results->successList);
    }
    if (!flushed)
        dvx::ShowError(host, u"An error occurred while removing client side data entries. Some stale data may "
                             u"remain in your database.");
    for (const tagPUSHSUCCESS& success : results->successList)
        if (success.type == kResultDelete) RemoveTicketAttachmentFolder(success.ticketdisplayid);
}

}  // namespace DorvexMobile
