/*
 * Parses an uploaded push document with pugixml and applies each element child of its root to the
 * desk as one change, in document order. ApplyPush creates a PushApplier. For each change, its
 * Apply reads the ticket id for reporting, routes the element by name through Dispatch to one
 * handler and records a Verdict. A handler refuses a change by throwing Rejected, which Apply
 * turns into an error verdict. Handlers finish their checks before they modify anything, so a
 * refused change alters nothing. RenderVerdicts then writes all successes, then all errors, as the
 * reply.
 */
#include "server/PushDocument.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "server/Codec.h"
#include "server/XmlWriter.h"

namespace dvx::server {
namespace {

// A change the desk refuses; its message goes back to the user.
class Rejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One outcome per change. ticketid and displayid are filled before the handler runs, so an error
// can still name its ticket.
struct Verdict {
    bool accepted = false;
    int ticketid = 0;
    std::string displayid;
    std::string type;
    std::string text;  // data when accepted, the reason when rejected
};

// The element's whole text: a client splits a "]]>" in its text across adjacent CDATA sections.
std::string Text(const pugi::xml_node& change, const char* name) {
    // Only CDATA and plain-text children are joined; e.g. parts "a]]" and ">b" give "a]]>b". A
    // missing element gives "".
    std::string text;
    for (const pugi::xml_node& part : change.child(name).children()) {
        if (part.type() == pugi::node_cdata || part.type() == pugi::node_pcdata) text += part.value();
    }
    return text;
}

std::optional<int64_t> Integer(const pugi::xml_node& change, const char* name) {
    std::string text = Text(change, name);
    int64_t value = 0;
    // from_chars accepts no leading whitespace or '+', and the end check rejects trailing
    // characters, so "12" parses but " 12" and "12x" do not.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int RequiredInt(const pugi::xml_node& change, const char* name) {
    std::optional<int64_t> value = Integer(change, name);
    // The value is parsed as 64-bit first, so values outside the int range are refused instead of
    // wrapping; e.g. 3000000000 is rejected.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        throw Rejected("The change has no valid \"" + std::string(name) + "\".");
    }
    return static_cast<int>(*value);
}

// The last component of a path from any platform: the desk never stores folders.
std::string BaseName(const std::string& path) {
    // Cuts after the last '/', '\\' or ':'; e.g. "C:\\docs\\a.txt" gives "a.txt". A path that ends
    // in a separator gives "".
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

class PushApplier {
public:
    // Holds references to the desk and the member, so both must outlive the applier.
    PushApplier(Desk& desk, const StaffMember& member, int64_t now) : desk_(desk), member_(member), now_(now) {}

    void Apply(const pugi::xml_node& change) {
        Verdict verdict;
        verdict.type = change.name();
        std::optional<int64_t> id = Integer(change, "ticketid");
        // A missing, non-numeric or out-of-range id is reported as 0.
        verdict.ticketid = id && *id >= INT32_MIN && *id <= INT32_MAX ? static_cast<int>(*id) : 0;
        const Ticket* known = id ? desk_.FindTicket(verdict.ticketid) : nullptr;
        // The desk's display id is used when the ticket is known. Otherwise the number as sent is
        // used, or "n/a" when none was readable.
        verdict.displayid = known ? known->displayid : id ? std::to_string(*id) : "n/a";
        try {
            // Only Rejected is caught. A change counts as accepted only when its handler returns.
            verdict.text = Dispatch(change, verdict.type);
            verdict.accepted = true;
            // Touch runs once per accepted change and never for a refused one.
            desk_.Touch();
        } catch (const Rejected& e) {
            verdict.text = e.what();
        }
        verdicts_.push_back(std::move(verdict));
    }

    const std::vector<Verdict>& Verdicts() const { return verdicts_; }

private:
    std::string Dispatch(const pugi::xml_node& change, const std::string& type) {
        // Matching is exact and case-sensitive on the element name.
        if (type == "delete") return Delete(change);
        if (type == "reply") return Reply(change);
        if (type == "note") return AddNote(change);
        if (type == "billing") return AddBilling(change);
        if (type == "propchange") return ChangeProperty(change);
        if (type == "forward") return RecordForward(change);
        throw Rejected("Unknown change \"" + type + "\".");
    }

    // Only tickets the member can see may be changed.
    Ticket& AccessibleTicket(const pugi::xml_node& change) {
        // Checks run in a fixed order, each with its own message: a readable id, then an existing
        // ticket, then membership in the member's TicketsFor list, compared by pointer.
        int id = RequiredInt(change, "ticketid");
        Ticket* ticket = desk_.FindTicket(id);
        if (!ticket) throw Rejected("Ticket #" + std::to_string(id) + " does not exist.");
        for (const Ticket* mine : desk_.TicketsFor(member_.id)) {
            if (mine == ticket) return *ticket;
        }
        throw Rejected("You are not allowed to change ticket " + ticket->displayid + ".");
    }

    std::string Delete(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        // Erasing by key leaves ticket dangling; nothing reads it afterwards. The success data is
        // empty.
        desk_.tickets.erase(ticket.ticketid);
        return "";
    }

    std::string Reply(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        std::string contents = Text(change, "contents");
        std::vector<Attachment> files;
        // Every attachment is decoded and checksummed before the ticket is touched. One damaged
        // file refuses the whole reply and leaves the ticket unchanged.
        for (pugi::xml_node node : change.children("attachment")) files.push_back(DecodeAttachment(node));
        // A reply needs text or at least one file.
        if (contents.empty() && files.empty()) throw Rejected("The reply is empty.");

        Post post;
        // The id is drawn only after every check has passed, so a refused reply uses up no id.
        post.id = desk_.NextPostId();
        post.dateline = now_;
        post.fullname = member_.fullname;
        post.email = member_.email;
        post.hasattachments = !files.empty();
        post.creator = "staff";
        post.staffid = member_.id;
        post.contents = contents;
        // Each file is tied to the new post through the post's id before it moves into the ticket.
        for (Attachment& file : files) {
            file.postid = post.id;
            ticket.attachments.push_back(std::move(file));
        }
        ticket.posts.push_back(std::move(post));
        ticket.lastreplier = member_.fullname;
        ticket.lastactivity = now_;
        ticket.laststaffreplytime = now_;
        // The success data is the new post's id.
        return std::to_string(ticket.posts.back().id);
    }

    // The file arrives as Base64 blocks, each ended by ";" and decoded on its own.
    static Attachment DecodeAttachment(const pugi::xml_node& node) {
        Attachment file;
        file.filename = BaseName(Text(node, "filename"));
        // Rejects names that come out of BaseName empty or as a directory reference.
        if (file.filename.empty() || file.filename == "." || file.filename == "..") {
            throw Rejected("An attachment of the reply has no usable file name.");
        }
        std::string contents = Text(node, "contents");
        size_t pos = 0;
        // Blocks split at each ';'; e.g. "QUJD;REVG;" decodes "QUJD", then "REVG". A final ';'
        // sets pos to the size and ends the loop. Text with no ';' is decoded as one block.
        while (pos < contents.size()) {
            size_t end = contents.find(';', pos);
            if (end == std::string::npos) end = contents.size();
            file.data += Base64Decode(std::string_view(contents).substr(pos, end - pos));
            pos = end + 1;
        }
        // The checksum is compared as exact text against Md5Hex of the decoded bytes.
        if (Md5Hex(file.data) != Text(node, "md5")) {
            throw Rejected("The file '" + file.filename + "' was damaged in transfer; MD5 checksum failed.");
        }
        return file;
    }

    std::string AddNote(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        Note note;
        note.type = Text(change, "type");
        // The type must be exactly "ticket" or "user"; any other value, including a missing one,
        // is refused.
        if (note.type != "ticket" && note.type != "user") throw Rejected("Unknown note type \"" + note.type + "\".");
        note.contents = Text(change, "contents");
        if (note.contents.empty()) throw Rejected("The note is empty.");
        note.id = desk_.NextNoteId();
        note.dateline = now_;
        note.fullname = member_.fullname;
        ticket.notes.push_back(std::move(note));
        ticket.lastactivity = now_;
        return std::to_string(ticket.notes.back().id);
    }

    std::string AddBilling(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        // billingid is required but is only echoed back as the success data; the stored entry gets
        // the desk's own timetrackid.
        int billingid = RequiredInt(change, "billingid");
        int workerid = RequiredInt(change, "workerid");
        // The worker may be any staff member, not only the one pushing, and the entry carries the
        // worker's name.
        const StaffMember* worker = desk_.FindStaff(workerid);
        if (!worker) throw Rejected("Staff member #" + std::to_string(workerid) + " does not exist.");
        BillingEntry entry;
        entry.timespent = RequiredInt(change, "timespent");
        entry.timebillable = RequiredInt(change, "timebillable");
        // Zero is accepted for either time.
        if (entry.timespent < 0 || entry.timebillable < 0) throw Rejected("Times cannot be negative.");
        entry.timetrackid = desk_.NextTimeTrackId();
        entry.dateline = now_;
        entry.creatorname = worker->fullname;
        entry.notes = Text(change, "notes");
        ticket.billing.push_back(std::move(entry));
        return std::to_string(billingid);
    }

    std::string ChangeProperty(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        std::string property = Text(change, "type");
        int value = RequiredInt(change, "data");
        // Builds the exception, which the branches below throw; e.g. a missing department 9 gives
        // "Department #9 does not exist."
        auto missing = [&](const char* what) {
            return Rejected(std::string(what) + " #" + std::to_string(value) + " does not exist.");
        };
        if (property == "owner") {
            // For owner, 0 is accepted without a staff lookup; the other properties always need an
            // existing record.
            if (value != 0 && !desk_.FindStaff(value)) throw missing("Staff member");
            ticket.ownerstaffid = value;
        } else if (property == "department") {
            if (!desk_.FindDepartment(value)) throw missing("Department");
            ticket.departmentid = value;
        } else if (property == "status") {
            if (!desk_.FindStatus(value)) throw missing("Status");
            ticket.statusid = value;
        } else if (property == "priority") {
            if (!desk_.FindPriority(value)) throw missing("Priority");
            ticket.priorityid = value;
        } else {
            throw Rejected("Unknown property \"" + property + "\".");
        }
        ticket.lastactivity = now_;
        // The success data is the property name.
        return property;
    }

    std::string RecordForward(const pugi::xml_node& change) {
        Ticket& ticket = AccessibleTicket(change);
        Forward forward;
        forward.ticketid = ticket.ticketid;
        forward.staffid = member_.id;
        forward.to = Text(change, "fwdto");
        // Only the presence of '@' is checked; the address is stored as sent.
        if (forward.to.find('@') == std::string::npos) throw Rejected("The forward has no recipient address.");
        forward.contents = Text(change, "contents");
        // Only the exact text "1" turns quoting on.
        forward.quote = Text(change, "quote") == "1";
        // The forward is kept on the desk, and the ticket itself stays unchanged.
        desk_.forwards.push_back(std::move(forward));
        return "";
    }

    Desk& desk_;
    const StaffMember& member_;
    int64_t now_;
    // One entry per applied element, in document order.
    std::vector<Verdict> verdicts_;
};

// All successes are written before any error, whatever their order in the upload. Each group keeps
// document order and follows its own count.
std::string RenderVerdicts(const std::vector<Verdict>& verdicts) {
    int64_t accepted = 0;
    for (const Verdict& v : verdicts) accepted += v.accepted ? 1 : 0;
    std::string out;
    XmlWriter xml(out);
    xml.Declaration();
    xml.Open("results");
    xml.Value("successes", accepted);
    for (const Verdict& v : verdicts) {
        if (!v.accepted) continue;
        xml.Open("success");
        xml.Value("ticketid", v.ticketid);
        xml.Value("ticketdisplayid", v.displayid);
        xml.Value("type", v.type);
        xml.Value("data", v.text);
        xml.Close("success");
    }
    // Error entries carry the display id only, with no ticketid.
    xml.Value("errors", static_cast<int64_t>(verdicts.size()) - accepted);
    for (const Verdict& v : verdicts) {
        if (v.accepted) continue;
        xml.Open("error");
        xml.Value("ticketdisplayid", v.displayid);
        xml.Value("type", v.type);
        xml.Value("message", v.text);
        xml.Close("error");
    }
    xml.Close("results");
    return out;
}
}  // namespace

std::string ApplyPush(Desk& desk, int staffid, std::string_view text, int64_t now) {
    const StaffMember* member = desk.FindStaff(staffid);
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    // An unknown member is reported even when the document also fails to parse. Either way, a
    // single error verdict is returned and the desk is untouched.
    if (!member || !parsed) {
        Verdict unreadable;
        unreadable.displayid = "n/a";
        unreadable.type = "push";
        // The message gives pugixml's description and the byte offset where parsing stopped.
        unreadable.text = member ? std::string("The uploaded changes could not be read: ") + parsed.description() +
                                       " at byte " + std::to_string(parsed.offset) + "."
                                 : "Unknown staff member.";
        return RenderVerdicts({unreadable});
    }
    PushApplier applier(desk, *member, now);
    // Only element children of the root are changes; text, comments and other nodes between them
    // are skipped.
    for (pugi::xml_node change : doc.document_element().children()) {
        if (change.type() == pugi::node_element) applier.Apply(change);
    }
    return RenderVerdicts(applier.Verdicts());
}

}  // namespace dvx::server
