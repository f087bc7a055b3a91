/*
 * Lists the downloaded files of one ticket for 'attachments ID --list'. It opens the configured
 * database, finds the ticket by display id and collects its downloaded attachments, then writes
 * either one JSON document or one tab-separated line per file. OpenDatabase and FindTicket throw
 * CommandFailure rather than return, so every path after them has a ticket.
 */
#include <ostream>

#include "app/TicketContents.h"
#include "app/TicketDatabase.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Terminal.h"
#include "cli/TicketJson.h"
#include "core/TicketRecord.h"

namespace dvx::cli {

int ListAttachments(Context& context, const std::string& displayId, bool json) {
    using namespace DorvexMobile;
    TicketDatabase database;
    OpenDatabase(context, database);
    const TicketRecord ticket = FindTicket(context, database, displayId);
    const std::vector<DownloadedAttachment> files = DownloadedAttachments(ticket);
    if (json) {
        WriteAttachments(context.terminal.Out(), files);
        context.terminal.Out() << '\n';
        return kExitOk;
    }
    // Only the text listing gets here. With no files nothing is written to the output stream, so a
    // pipe into cut -f1 sees no lines, and the hint goes through Note.
    if (files.empty()) {
        context.terminal.Note("No attachments of " + ticket.ticketdisplayid.ToUtf8() +
                              " are downloaded; 'dorvex attachments " + displayId +
                              "' asks for them at the next sync.");
        return kExitOk;
    }
    // A path, its size in bytes and its checksum's verdict: the path cell first, for cut -f1.
    std::ostream& out = context.terminal.Out();
    for (const DownloadedAttachment& file : files) {
        out << ListingCell(file.path) << '\t' << file.size << '\t'
            << (file.damaged ? "checksum failed" : "checksum passed") << '\n';
    }
    return kExitOk;
}

}  // namespace dvx::cli
