/*
 * Writes a ticket's fields, each id followed by its name from the login lists, into a JSON object,
 * and the downloaded attachments as a JSON array. WriteTicketFields only adds members to an object
 * the caller passes in.
 */
#include "cli/TicketJson.h"

#include "app/TicketContents.h"
#include "cli/LoginNames.h"
#include "core/TicketRecord.h"

namespace dvx::cli {

void WriteTicketFields(JsonObject& object, const DorvexMobile::TicketRecord& t, const LoginNames& names,
                       TicketFields which) {
    // E-mail, last replier and reply count are written only for Whole. Every other field comes in
    // both forms, in the same order, so a listed object is the whole one without those three.
    const bool whole = which == TicketFields::Whole;
    object.Field("ticketid", t.ticketid)
        .Field("displayid", t.ticketdisplayid)
        .Field("subject", t.subject)
        .Field("fullname", t.fullname);
    if (whole) object.Field("email", t.email);
    // Each id is paired with its name from names, so a reader gets both the number and what it is
    // called.
    object.Field("departmentid", t.departmentid)
        .Field("department", names.Department(t.departmentid))
        .Field("statusid", t.ticketstatusid)
        .Field("status", names.Status(t.ticketstatusid))
        .Field("priorityid", t.priorityid)
        .Field("priority", names.Priority(t.priorityid))
        .Field("ownerid", t.ownerstaffid)
        .Field("owner", names.Owner(t.ownerstaffid));
    if (whole) object.Field("lastreplier", t.lastreplier);
    object.Time("dateline", t.dateline).Time("lastactivity", t.lastactivity).Time("duetime", t.duetime);
    if (whole) object.Field("totalreplies", t.totalreplies);
    object.Bool("hasattachments", t.hasattachments).Bool("wantatt", t.wantatt);
}

void WriteAttachments(std::ostream& out, const std::vector<DorvexMobile::DownloadedAttachment>& files) {
    out << '[';
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i) out << ',';
        // Each element is a temporary JsonObject on out; the comma goes before every element but
        // the first, and the size is cast to std::int64_t for Field.
        JsonObject(out)
            .Text("filename", files[i].name)
            .Text("path", files[i].path)
            .Field("size", static_cast<std::int64_t>(files[i].size))
            .Bool("damaged", files[i].damaged);
    }
    out << ']';
}

}  // namespace dvx::cli
