#pragma once
#include <cstdint>

namespace DorvexMobile {

class QueueDatabase;

// A ticket marked for deletion is deleted on the server by the next synchronisation; until then
// the mark can be taken back.
bool MarkedForDeletion(QueueDatabase& database, std::int32_t ticketid);
// Each false when the write failed (nothing changed); a mark being sent now cannot be taken back
// (QueueDatabase::RefusedBy).
bool MarkForDeletion(QueueDatabase& database, std::int32_t ticketid);
bool UnmarkForDeletion(QueueDatabase& database, std::int32_t ticketid);

}  // namespace DorvexMobile
