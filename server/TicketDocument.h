#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/Desk.h"

namespace dvx::server {

// What the client asks of a download: the largest attachment it takes and the tickets whose
// attachments it wants.
struct FetchRequest {
    int64_t maxsize = 500000;
    std::set<int> attachmentsFor;
};

// Reads the fetch document (already form-decoded). Throws std::invalid_argument when it is not
// well-formed XML.
FetchRequest ParseFetch(std::string_view xml);

// The ticket download: a ticket count, then one "ticket" per ticket with its 35 entries, the
// attachments asked for, its posts, notes and time entries. For tests of the client, attachments
// may carry a wrong digest, or claim claimedAttachmentSize bytes (0: their true size).
std::string RenderDownload(const std::vector<const Ticket*>& tickets, const FetchRequest& request,
                           bool spoilAttachmentDigests = false, int64_t claimedAttachmentSize = 0);

// "13 Dec 2026 14:05", the date text the client shows as it comes.
std::string DisplayDate(int64_t seconds);

}  // namespace dvx::server
