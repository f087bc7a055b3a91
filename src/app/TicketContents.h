#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/PostRecords.h"
#include "core/TicketRecord.h"

namespace DorvexMobile {

class TicketDatabase;

// What a ticket holds besides its own row: notes, billing entries, posts page by page, and the
// attachments downloaded for it.

// Every note or billing entry of a ticket, in stored order. False when they could not all be read;
// the ones read before the failure are left in target.
bool ReadTicketNotes(TicketDatabase& database, std::int32_t ticketid, std::vector<tagNOTE>& target);
bool ReadTicketBilling(TicketDatabase& database, std::int32_t ticketid, std::vector<tagTIMETRACK>& target);

// How many posts a ticket has.
bool CountTicketPosts(TicketDatabase& database, std::int32_t ticketid, int& count);
// The posts of page `page` (from 1; 0 counts as 1) at `perPage` posts a page, in stored order;
// only that page's rows are read.
bool ReadTicketPostPage(TicketDatabase& database, std::int32_t ticketid, int page, int perPage,
                        std::vector<tagTICKETPOST>& target);
// Pages needed for count posts at perPage a page (rounded up; 0 for none).
int PagesOfPosts(int count, int perPage);

struct DownloadedAttachment {
    std::string name;  // the file's name, UTF-8
    std::string path;  // where it is
    std::uintmax_t size = 0;
    bool damaged = false;  // kept after failing its checksum
};

// The files downloaded into the ticket's attachment folder, by name; none when it has no folder.
std::vector<DownloadedAttachment> DownloadedAttachments(const TicketRecord& ticket);

// The ticket's attachment folder, whether or not anything was downloaded into it yet; empty when
// its display id cannot name a folder.
std::string DownloadFolder(const TicketRecord& ticket);

// What a listed file is now, looked at again just before it is opened: a later sync may have
// replaced it whole, or it may have been removed since it was listed.
enum class AttachmentState { Passed, Damaged, Missing };
AttachmentState CurrentState(const DownloadedAttachment& file);

}  // namespace DorvexMobile
