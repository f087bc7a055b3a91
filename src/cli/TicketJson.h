#pragma once
#include <ostream>
#include <vector>

#include "cli/Json.h"

namespace DorvexMobile {
struct DownloadedAttachment;
struct TicketRecord;
}

namespace dvx::cli {

class LoginNames;

// Which of a ticket's fields a JSON document carries: a listing leaves out what only the
// ticket's own page shows (e-mail, last replier, replies).
enum class TicketFields { Listed, Whole };

// The fields of a ticket, in the one order and with the one naming of `dorvex tickets` and
// `dorvex show`; the caller adds its own members after them.
void WriteTicketFields(JsonObject& object, const DorvexMobile::TicketRecord& ticket, const LoginNames& names,
                       TicketFields which);

// The files downloaded for a ticket as one JSON array, as `dorvex show` and `dorvex attachments
// --list` print it.
void WriteAttachments(std::ostream& out, const std::vector<DorvexMobile::DownloadedAttachment>& files);

}  // namespace dvx::cli
