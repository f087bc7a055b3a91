#include "store/PropertyChange.h"

#include <new>
#include <string>

#include "store/ChangeQueue.h"
#include "store/SQLite.h"
#include "store/SQLiteTransaction.h"
#include "store/SqlText.h"
#include "store/TicketDigests.h"

namespace DorvexMobile {

const char16_t* PropertyColumn(std::int32_t type) noexcept {
    switch (type) {
        case PROPERTY_OWNER: return u"ownerstaffid";
        case PROPERTY_DEPARTMENT: return u"departmentid";
        case PROPERTY_STATUS: return u"ticketstatusid";
        case PROPERTY_PRIORITY: return u"priorityid";
        default: return nullptr;
    }
}

bool ApplyPropertyChange(const tagPROPCHANGE& change, dvx::SQLite& connection) {
    const char16_t* column = PropertyColumn(change.type);
    if (!column || !connection.IsOpen()) return false;
    try {
        std::u16string sql = u"UPDATE tickets SET ";
        sql += column;
        sql += u"='";
        dvx::AppendNumber(sql, change.data);
        sql += u"' WHERE ticketid='";
        dvx::AppendNumber(sql, change.ticketid);
        sql += u'\'';
        // A ticket shown with its new value but no queued change would never reach the server.
        dvx::SQLiteTransaction transaction(connection);
        if (!transaction.Active()) return false;
        // Inside the write lock, so that no download can take the row for the server's between.
        if (!ForgetTicketDigest(connection, change.ticketid)) return false;
        if (!connection.Exec(sql.c_str())) return false;
        if (!StoreChange(change, connection)) return false;
        return transaction.Commit();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace DorvexMobile
