/*
 * Reads a ticket's notes, billing entries and post pages through the database's own connection,
 * and lists the files downloaded into its attachment folder with their damage marks. Both the
 * listing and the later check before opening read the folder's damage note afresh, so a mark noted
 * by any synchronisation shows up in both.
 */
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

std::string DownloadFolder(const TicketRecord& ticket) {
    dvx::String folder;
    // A display id that cannot name a folder yields an empty string, which DownloadedAttachments
    // treats as nothing downloaded.
    return TicketAttachmentFolder(ticket.ticketdisplayid, false, folder) ? folder.ToUtf8() : std::string();
}

std::vector<DownloadedAttachment> DownloadedAttachments(const TicketRecord& ticket) {
    std::vector<DownloadedAttachment> files;
    const std::string folder = DownloadFolder(ticket);
    if (folder.empty()) return files;
    // The damage note is read once for the whole listing rather than once for each file.
    const std::set<std::string> damaged = NotedDamagedFiles(folder);
    std::error_code error;
    // Opening a missing or unreadable folder sets error instead of throwing and gives no entries,
    // so the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code sizeError;
        const std::string name = entry.path().filename().string();
        // The damage note itself lies among the files and is skipped, as is anything that is not a
        // regular file.
        if (!entry.is_regular_file(sizeError) || name == kDamagedNoteName) continue;
        // With an error code, file_size returns the largest uintmax_t value on failure instead of
        // throwing.
        files.push_back({name, entry.path().string(), entry.file_size(sizeError), damaged.count(name) > 0});
    }
    std::sort(files.begin(), files.end(),
              [](const DownloadedAttachment& a, const DownloadedAttachment& b) { return a.name < b.name; });
    return files;
}

AttachmentState CurrentState(const DownloadedAttachment& file) {
    const std::filesystem::path path(file.path);
    std::error_code error;
    // Checked first, so a removed file is Missing even while the note still names it.
    if (!std::filesystem::is_regular_file(path, error)) return AttachmentState::Missing;
    return NotedDamagedFiles(path.parent_path().string()).count(file.name) > 0 ? AttachmentState::Damaged
                                                                                : AttachmentState::Passed;
}

}  // namespace DorvexMobile
