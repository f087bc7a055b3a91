#include "app/TicketContents.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/DamagedAttachments.h"
#include "app/TicketDatabase.h"
#include "exchange/AttachmentFolder.h"
#include "store/PostPages.h"
#include "store/SQLiteTickets.h"

namespace DorvexMobile {

bool ReadTicketNotes(TicketDatabase& database, std::int32_t ticketid, std::vector<tagNOTE>& target) {
    return ReadTicketNotes(database.Connection(), ticketid, target);
}

bool ReadTicketBilling(TicketDatabase& database, std::int32_t ticketid, std::vector<tagTIMETRACK>& target) {
    return ReadTicketBilling(database.Connection(), ticketid, target);
}

bool CountTicketPosts(TicketDatabase& database, std::int32_t ticketid, int& count) {
    return CountTicketPosts(database.Connection(), ticketid, count);
}

bool ReadTicketPostPage(TicketDatabase& database, std::int32_t ticketid, int page, int perPage,
                        std::vector<tagTICKETPOST>& target) {
    return ReadTicketPostPage(database.Connection(), ticketid, page, perPage, target);
}

int PagesOfPosts(int count, int perPage) { return PostPageCount(count, perPage); }

std::vector<DownloadedAttachment> DownloadedAttachments(const TicketRecord& ticket) {
    std::vector<DownloadedAttachment> files;
    dvx::String folder;
    if (!TicketAttachmentFolder(ticket.ticketdisplayid, false, folder)) return files;
    const std::set<std::string> damaged = NotedDamagedFiles(folder.ToUtf8());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.ToUtf8(), error)) {
        std::error_code sizeError;
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(sizeError) || name == kDamagedNoteName) continue;
        files.push_back({name, entry.path().string(), entry.file_size(sizeError), damaged.count(name) > 0});
    }
    std::sort(files.begin(), files.end(),
              [](const DownloadedAttachment& a, const DownloadedAttachment& b) { return a.name < b.name; });
    return files;
}

}  // namespace DorvexMobile
