#pragma once
#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Applies one property change offline: the tickets row takes the new id at once and the change
// is queued in propchanges, both or neither. A type outside 0 to 3 fails without touching the
// database.
bool ApplyPropertyChange(const tagPROPCHANGE& change, dvx::SQLite& connection);

// The tickets column a property type changes (ownerstaffid, departmentid, ticketstatusid,
// priorityid); null outside 0 to 3.
const char16_t* PropertyColumn(std::int32_t type) noexcept;

}  // namespace DorvexMobile
