#pragma once
#include <cstdint>

namespace DorvexMobile {

class QueueDatabase;

// Whether the next download brings the ticket's attachments ("wantatt"); false also when the
// ticket cannot be read.
bool WantsAttachments(QueueDatabase& database, std::int32_t ticketid);
// Sets or clears that wish; false when the write failed.
bool ChangeAttachmentWish(QueueDatabase& database, std::int32_t ticketid, bool wanted);

}  // namespace DorvexMobile
