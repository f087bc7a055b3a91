#pragma once
#include "core/ChangeRecords.h"

namespace DorvexMobile {

class QueueDatabase;

// A new owner, department, status or priority, offline: the ticket takes the new id at once (the
// list and the tree show it where it now belongs) and the change is queued for the next
// synchronisation, both or neither. False when it failed, or was refused as the change queued
// before for that property is being sent now (QueueDatabase::RefusedBy); a type outside 0 to 3
// fails without touching the database.
bool ChangeProperty(QueueDatabase& database, const tagPROPCHANGE& change);

}  // namespace DorvexMobile
