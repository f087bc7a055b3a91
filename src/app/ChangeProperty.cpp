#include "app/ChangeProperty.h"

#include "app/QueueDatabase.h"
#include "store/PropertyChange.h"

namespace DorvexMobile {

bool ChangeProperty(QueueDatabase& database, const tagPROPCHANGE& change) {
    return ApplyPropertyChange(change, database.Connection());
}

}  // namespace DorvexMobile
