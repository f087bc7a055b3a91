/*
 * Applies a property change to the ticket and queues it in one transaction, which is refused while
 * a running synchronisation is sending the row the change would replace.
 */
#include "app/ChangeProperty.h"

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "store/PropertyChange.h"

namespace DorvexMobile {

bool ChangeProperty(QueueDatabase& database, const tagPROPCHANGE& change) {
    return ReplaceQueuedRow(database, change, [&] { return ApplyPropertyChange(change, database.Connection()); });
}

}  // namespace DorvexMobile
