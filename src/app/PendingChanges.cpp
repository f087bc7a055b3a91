#include "app/PendingChanges.h"

#include "app/QueueDatabase.h"
#include "store/PendingChangeList.h"

namespace DorvexMobile {

bool ListPendingChanges(QueueDatabase& database, std::vector<PendingChangeEntry>& entries) {
    return ReadPendingChanges(database.Connection(), entries);
}

bool DropPendingChange(QueueDatabase& database, const PendingChangeEntry& entry) {
    return RemovePendingChange(database.Connection(), entry);
}

}  // namespace DorvexMobile
