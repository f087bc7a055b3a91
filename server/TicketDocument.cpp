/*
 * Reads the client's fetch request and writes the ticket download as XML through XmlWriter.
 * ParseFetch takes the attachment size limit and the ids of the tickets whose attachments are
 * wanted. RenderDownload then writes each ticket as a fixed sequence of unnamed entries whose
 * position gives their meaning, followed by the permitted attachments, posts, notes and time
 * entries. DisplayDate gives the UTC date text written beside each timestamp.
 */
#include "server/TicketDocument.h"

#include <pugixml.hpp>

#include <ctime>
#include <stdexcept>

#include "server/Codec.h"
#include "server/XmlWriter.h"

namespace dvx::server {
namespace {
// Parses the node's text as a base-10 integer; when no digit is read (a missing node, or empty or
// non-numeric text) it returns fallback, so "12abc" gives 12 but "abc" gives fallback.
int64_t Number(const pugi::xml_node& node, int64_t fallback) {
    const char* text = node.text().get();
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    return end == text ? fallback : value;
}

// The client reads these entries by position, so their order is the format: inserting, removing or
// moving one shifts the meaning of every later entry.
void WriteTicketEntries(XmlWriter& xml, const Ticket& t) {
    auto entry = [&](auto value) { xml.Value("entry", value); };
    auto flag = [&](bool value) { xml.Flag("entry", value); };
    entry(t.ticketid);
    entry(t.displayid);
    flag(t.isnew);
    entry(t.departmentid);
    entry(t.statusid);
    entry(t.priorityid);
    entry(t.emailqueueid);
    entry(t.userid);
    entry(t.ownerstaffid);
    entry(t.fullname);
    entry(t.email);
    entry(t.lastreplier);
    entry(t.subject);
    entry(t.dateline);
    entry(DisplayDate(t.dateline));
    entry(t.lastactivity);
    entry(t.laststaffreplytime);
    entry(t.slaplanid);
    entry(t.ticketslaplanid);
    entry(t.duetime);
    // The reply count leaves out the first post: three posts give 2, and no posts give 0 rather
    // than wrapping below zero.
    entry(static_cast<int64_t>(t.posts.empty() ? 0 : t.posts.size() - 1));
    entry(t.ipaddress);
    entry(t.flagtype);
    // These flags say whether the ticket has any notes, attachments or time entries, whether or
    // not its attachments are sent in this download.
    flag(!t.notes.empty());
    flag(!t.attachments.empty());
    flag(t.isemailed);
    flag(t.edited);
    entry(t.editedbystaffid);
    entry(t.editeddateline);
    entry(t.creator);
    flag(t.hasdraft);
    flag(!t.billing.empty());
    flag(t.isphonecall);
    flag(t.isescalated);
    entry(t.phoneno);
}

void WriteAttachment(XmlWriter& xml, const Attachment& a, bool spoilDigest, int64_t claimedSize) {
    std::string digest = Md5Hex(a.data);
    // Flipping only the first hex digit between '0' and '1' guarantees that the written digest
    // differs from the true one.
    if (spoilDigest) digest[0] = digest[0] == '0' ? '1' : '0';
    xml.Open("attachment");
    xml.Value("filename", a.filename);
    // A positive claimed size overrides the true byte count; zero or a negative value keeps the
    // real size.
    xml.Value("filesize", claimedSize > 0 ? claimedSize : static_cast<int64_t>(a.data.size()));
    xml.Value("md5", digest);
    // Contents are deflated at level 6 and then Base64-encoded, while filesize and md5 describe
    // the uncompressed data.
    xml.Value("contents", Base64Encode(Deflate(a.data, 6)));
    xml.Close("attachment");
}

void WritePost(XmlWriter& xml, const Post& p) {
    xml.Open("post");
    xml.Value("entry", p.id);
    xml.Value("entry", p.dateline);
    xml.Value("entry", DisplayDate(p.dateline));
    xml.Value("entry", p.fullname);
    xml.Value("entry", p.email);
    xml.Flag("entry", p.hasattachments);
    xml.Flag("entry", p.edited);
    xml.Value("entry", p.editedbystaffid);
    xml.Value("entry", p.editeddateline);
    xml.Value("entry", p.creator);
    xml.Flag("entry", p.isemailed);
    xml.Value("entry", p.staffid);
    xml.Value("entry", p.contents);
    xml.Close("post");
}

void WriteNote(XmlWriter& xml, const Note& n) {
    xml.Open("note");
    xml.Value("entry", n.id);
    xml.Value("entry", n.dateline);
    xml.Value("entry", n.fullname);
    xml.Value("entry", n.contents);
    xml.Value("entry", n.type);
    xml.Close("note");
}

void WriteBilling(XmlWriter& xml, const BillingEntry& b) {
    xml.Open("billing");
    xml.Value("entry", b.timetrackid);
    xml.Value("entry", b.dateline);
    xml.Value("entry", b.creatorname);
    xml.Value("entry", b.timespent);
    xml.Value("entry", b.timebillable);
    xml.Value("entry", b.notes);
    xml.Close("billing");
}
}  // namespace

FetchRequest ParseFetch(std::string_view text) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    // pugixml's description names the parse error in the exception text.
    if (!parsed) throw std::invalid_argument(std::string("unreadable fetch document: ") + parsed.description());
    FetchRequest request;
    // Missing elements give empty pugi nodes, so a document without options or attachments keeps
    // the defaults: maxsize 500000 and no tickets.
    pugi::xml_node attachments = doc.document_element().child("options").child("attachments");
    request.maxsize = Number(attachments.child("maxsize"), request.maxsize);
    for (pugi::xml_node ticket : attachments.children("ticket")) {
        int64_t id = Number(ticket.child("ticketid"), -1);
        // Ids that are zero, negative or unreadable (the -1 fallback) are skipped, and duplicates
        // collapse in the set.
        if (id > 0) request.attachmentsFor.insert(static_cast<int>(id));
    }
    return request;
}

std::string RenderDownload(const std::vector<const Ticket*>& tickets, const FetchRequest& request,
                           bool spoilAttachmentDigests, int64_t claimedAttachmentSize) {
    std::string out;
    // Reserves about 16 KB per ticket up front to limit reallocations of the growing string.
    out.reserve(tickets.size() * 16384);
    XmlWriter xml(out);
    xml.Declaration();
    xml.Open("download");
    xml.Value("ticketcount", static_cast<int64_t>(tickets.size()));
    for (const Ticket* t : tickets) {
        xml.Open("ticket");
        WriteTicketEntries(xml, *t);
        if (request.attachmentsFor.count(t->ticketid)) {
            for (const Attachment& a : t->attachments) {
                // An attachment of exactly maxsize bytes is still sent and only larger ones are
                // silently left out; the test uses the true size, never the claimed one.
                if (static_cast<int64_t>(a.data.size()) <= request.maxsize) {
                    WriteAttachment(xml, a, spoilAttachmentDigests, claimedAttachmentSize);
                }
            }
        }
        for (const Post& p : t->posts) WritePost(xml, p);
        for (const Note& n : t->notes) WriteNote(xml, n);
        for (const BillingEntry& b : t->billing) WriteBilling(xml, b);
        xml.Close("ticket");
    }
    xml.Close("download");
    return out;
}

std::string DisplayDate(int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r gives UTC, so the text does not depend on the server's time zone; in the C locale 0
    // gives "01 Jan 1970 00:00".
    gmtime_r(&time, &parts);
    char text[32];
    // strftime returns 0 when the text does not fit in 32 bytes, so an overflowing result becomes
    // an empty string.
    size_t size = std::strftime(text, sizeof text, "%d %b %Y %H:%M", &parts);
    return std::string(text, size);
}

}  // namespace dvx::server
