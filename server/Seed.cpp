/*
 * Fills a Desk with reproducible sample data. SeedReferenceLists clears the desk and sets its
 * departments, statuses, priorities and staff. SeedDemo and SeedGenerated each call it first and
 * then add tickets with posts, notes, time entries and, in the demo, attachments. All variation
 * comes from an Lcg with a fixed seed plus arithmetic on the ticket index, so repeated calls give
 * the same tickets. SeedDemo places timestamps relative to now, while SeedGenerated uses a fixed
 * base; both end with Desk::Touch.
 */
#include "server/Seed.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "server/Codec.h"

namespace dvx::server {
namespace {

// Durations in seconds, added to and subtracted from the int64 timestamps below.
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Small deterministic generator, so a seed gives the same desk on every machine.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        state_ = state_ * 1664525u + 1013904223u;
        // The low 8 bits are dropped, so results lie in 0..16777215.
        return state_ >> 8;
    }
    // n must be positive. The modulo gives 0..n-1; e.g. Below(4) gives 0 to 3.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Picks an element by an index from Below, advancing the generator once per call.
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[static_cast<size_t>(Below(static_cast<int>(N)))]; }

private:
    uint32_t state_;
};

void SeedReferenceLists(Desk& desk) {
    // Clear runs first, and each list below is then assigned whole, replacing earlier content.
    desk.Clear();
    desk.departments = {{1, "General Support"}, {2, "Billing & Accounts"}, {3, "Technical Support"}, {4, "Sales"}};
    // Dark enough to read as text on a white row (at least 4.5:1).
    desk.statuses = {{1, "Open", "#2e7d32"},
                     {2, "In Progress", "#c05600"},
                     {3, "Waiting for Customer", "#1565c0"},
                     {4, "On Hold", "#616161"},
                     {5, "Closed", "#546e7a"}};
    desk.priorities = {{1, "Low", "#4e7d1e"}, {2, "Medium", "#a15c00"}, {3, "High", "#c43e00"}, {4, "Critical", "#d50000"}};
    // SeedDemo picks post authors by index 0 to 3, so this list needs at least four members.
    // Passwords are stored as Md5Hex of the plain text.
    desk.staff = {
        {1, "Alex Morgan", "alex.morgan@dorvex.example", kDemoUser, Md5Hex(kDemoPassword), {1, 2, 3}},
        {2, "Zoë Ó Briain", "zoe.obriain@dorvex.example", "zoe", Md5Hex("zoe"), {2, 4}},
        {3, "Jürgen Weiß", "juergen.weiss@dorvex.example", "juergen", Md5Hex("juergen"), {1, 4}},
        {4, "Priya Raman", "priya.raman@dorvex.example", "priya", Md5Hex("priya"), {3}},
    };
}

// An empty phone string marks a customer with no number; SeedDemo never marks such a customer's
// tickets as phone calls.
struct Customer {
    const char* name;
    const char* email;
    const char* phone;
};

constexpr std::array<Customer, 12> kCustomers = {{
    {"Björn Lindqvist", "bjorn@lindqvist.example", "+46 8 555 0142"},
    {"Chloé Dubois", "chloe.dubois@atelier.example", "+33 1 55 55 01 23"},
    {"Aoife O'Sullivan", "aoife@osullivan.example", "+353 1 555 0199"},
    {"Tomasz Wójcik", "t.wojcik@firma.example", ""},
    {"田中 美優", "miyu.tanaka@kaisha.example", "+81 3 5555 0134"},
    {"Renée D'Amico", "renee@damico.example", "+1 415 555 0163"},
    {"Samuel Okafor", "sam.okafor@logistics.example", "+234 1 555 0177"},
    {"Ingrid Haugen", "ingrid@haugen.example", ""},
    {"José Álvarez", "jalvarez@empresa.example", "+34 91 555 0110"},
    {"Mary-Kate O'Hara", "mk@ohara.example", "+44 20 7946 0958"},
    {"Dmitri Volkov", "d.volkov@contoso.example", ""},
    {"Łucja Nowak", "lucja.nowak@biuro.example", "+48 22 555 0188"},
}};

constexpr std::array<const char*, 16> kSubjects = {
    "Can't log in after the password reset",
    "Invoice #2291 charged twice",
    "Printer on 3rd floor won't pick up the queue",
    "Request: add Zoë to the \"Partners\" mailing list",
    "VPN drops every 10 minutes since Monday's update",
    "Refund for cancelled order — still waiting",
    "Déjà vu: the same sync error again",
    "Export to CSV cuts off names with ümlauts",
    "Quote for 25 additional seats",
    "Our shop's checkout page shows a 500 error",
    "Can you explain the \"<pending>\" line on my bill?",
    "New laptop: can't reach the file server",
    "Password reset e-mail never arrives",
    "Upgrade from Basic to Professional plan",
    "Mobile app crashes when opening attachments",
    "What's the SLA for weekend incidents?",
};

constexpr std::array<const char*, 8> kOpenings = {
    "Hello,\n\n", "Hi team,\n\n", "Good morning,\n\n", "Dear support,\n\n",
    "Hej!\n\n", "Bonjour,\n\n", "Hi there,\n\n", "Hello again,\n\n",
};

constexpr std::array<const char*, 10> kSentences = {
    "I've tried restarting the machine twice, but nothing changed.",
    "It happens on both the office PC and my laptop at home.",
    "Could you please have a look at it today? We're a bit stuck.",
    "The error message says \"Access denied (0x80070005)\".",
    "Our accountant noticed it when reconciling last month's statement.",
    "Attached is the log file from this morning.",
    "This started right after your maintenance window on Sunday.",
    "Nobody else in the team seems to have the problem, which is odd.",
    "We'd appreciate an update before Friday's board meeting.",
    "Thanks for the quick reply — that fixed part of it, but not all.",
};

constexpr std::array<const char*, 6> kStaffReplies = {
    "Thanks for getting in touch. I've reproduced the issue and escalated it to our engineers.",
    "Could you send us a screenshot of the error, and tell us which version you're running?",
    "We've applied a fix on our side; please try again and let us know if it's working now.",
    "I've issued a credit note for the duplicate charge; it'll show on your next statement.",
    "That's expected behaviour while the migration runs. It should finish by tonight.",
    "I'm closing this ticket for now. Just reply if anything else comes up!",
};

// A paragraph break follows every fourth sentence; e.g. with 6 sentences, the break comes after
// the 4th. The closing phrase has no comma, which the caller adds.
std::string CustomerText(Lcg& lcg, int sentences) {
    std::string text = lcg.Pick(kOpenings);
    for (int i = 0; i < sentences; ++i) {
        text += lcg.Pick(kSentences);
        text += (i % 4 == 3) ? "\n\n" : " ";
    }
    return text + "\n\nKind regards";
}

// A small valid PNG (a colour gradient), so the demo has a picture to download.
std::string GradientPng(int size) {
    // Writes one PNG chunk: the big-endian length of data, then type and data, then a CRC32
    // computed over type and data together.
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        auto be32 = [&out](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
        };
        be32(static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    // Width as four big-endian bytes. Doubling the string gives an equal height.
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((size >> shift) & 0xff);
    header += header;
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit truecolour
    std::string rows;
    // Each row starts with a 0 filter byte, followed by size RGB triples: red rises with x, green
    // with y, and blue stays fixed. E.g. at size 48, x = 47 gives 47*255/48 = 249.
    for (int y = 0; y < size; ++y) {
        rows += '\0';
        for (int x = 0; x < size; ++x) {
            rows += static_cast<char>(x * 255 / size);
            rows += static_cast<char>(y * 255 / size);
            rows += static_cast<char>(160);
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", Deflate(rows, 9));
    chunk(png, "IEND", "");
    return png;
}

void AddDemoAttachments(Ticket& ticket, int variant) {
    Attachment file;
    // Precondition: the ticket has at least one post. The file hangs on the first post.
    file.postid = ticket.posts.front().id;
    // variant % 3 rotates through log, CSV and image; e.g. variant 5 gives the PNG.
    switch (variant % 3) {
        case 0:
            file.filename = "error-log.txt";
            // Forty lines, each made distinct by values derived from the loop index.
            for (int i = 0; i < 40; ++i) {
                file.data += "2026-12-0" + std::to_string(1 + i % 9) + " 08:" + std::to_string(10 + i) +
                             " ERROR sync: connection reset by peer (attempt " + std::to_string(i + 1) + ")\n";
            }
            break;
        case 1:
            file.filename = "invoice-2291.csv";
            file.data = "item;quantity;price\n\"Professional plan\";1;49.00\n\"Professional plan\";1;49.00\n";
            break;
        default:
            file.filename = "screenshot.png";
            file.data = GradientPng(48);
            break;
    }
    ticket.attachments.push_back(std::move(file));
    ticket.posts.front().hasattachments = true;
}

// Cut on a character boundary and pad with blanks: every generated post has the same length,
// and none ends inside a character.
void FitToLength(std::string& text, std::size_t length) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character is dropped
    // whole. E.g. if byte 1024 continues a character that starts at 1023, the cut moves to 1023.
    // Text that is shorter than length is only padded.
    std::size_t cut = std::min(length, text.size());
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    // Padding with spaces makes the result exactly length bytes.
    text.resize(length, ' ');
}

}  // namespace

void SeedDemo(Desk& desk, int64_t now) {
    SeedReferenceLists(desk);
    // A fixed seed gives the same sequence of draws on every call.
    Lcg lcg(20261213);
    // Post, note and time-track ids are counters shared by all tickets, so each is unique across
    // the desk.
    int postId = 1000, noteId = 500, trackId = 300;
    constexpr int kTickets = 48;
    for (int i = 0; i < kTickets; ++i) {
        Ticket t;
        // Ids run 100 to 147. Display ids join a letter from A to E with 4821 + 7i; e.g. i = 3
        // gives "DKX-4842".
        t.ticketid = 100 + i;
        t.displayid = std::string(1, static_cast<char>('A' + i % 5)) + "KX-" + std::to_string(4821 + i * 7);
        const Customer& customer = kCustomers[static_cast<size_t>(i) % kCustomers.size()];
        t.fullname = customer.name;
        t.email = customer.email;
        t.phoneno = customer.phone;
        // Only customers with a phone number get phone-call tickets, and only on every seventh
        // ticket.
        t.isphonecall = customer.phone[0] != '\0' && i % 7 == 0;
        t.subject = kSubjects[static_cast<size_t>(i) % kSubjects.size()];
        t.departmentid = 1 + i % 4;
        // Status, priority and owner draw from lcg in a fixed order; changing that order changes
        // every later ticket.
        t.statusid = 1 + lcg.Below(5);
        t.priorityid = 1 + lcg.Below(4);
        t.emailqueueid = 1 + i % 2;
        t.userid = 2000 + i % kCustomers.size();
        // Every fifth ticket gets owner 0 and skips the owner draw.
        t.ownerstaffid = i % 5 == 4 ? 0 : 1 + lcg.Below(4);
        // Tickets i = 3, 14, 25, 36 and 47 get staff id 1; for i = 14, this replaces an owner of
        // 0.
        if (i % 11 == 3) t.ownerstaffid = 1;  // some of the member's own tickets in a foreign department
        t.ipaddress = "192.0.2." + std::to_string(10 + i);
        t.isnew = i % 6 == 0;
        t.isescalated = t.priorityid == 4;
        t.flagtype = i % 9 == 0 ? 1 + i % 3 : 0;
        // Tickets are spaced 7 hours apart going back from now, with under an hour of jitter;
        // ticket 0 is 7 to 8 hours old.
        t.dateline = now - (i + 1) * 7 * kHour - lcg.Below(3600);
        t.slaplanid = 1;
        // Priorities 3 and 4 get the second SLA plan.
        t.ticketslaplanid = t.priorityid >= 3 ? 2 : 1;
        // A spread of due times: overdue, due within hours, due in days, and none.
        switch (i % 5) {
            // Overdue by 5, 10 or 15 hours, depending on i % 3.
            case 0: t.duetime = now - (1 + i % 3) * 5 * kHour; break;
            case 1: t.duetime = now + 25 * kMinute; break;
            case 2: t.duetime = now + 3 * kHour; break;
            case 3: t.duetime = now + 2 * kDay; break;
            default: t.duetime = 0; break;
        }

        // Most threads are short; a few run to several pages, a few carry very long posts.
        int posts = i % 10 == 2 ? 24 + i % 5 : 1 + lcg.Below(5);
        int64_t at = t.dateline;
        for (int p = 0; p < posts; ++p) {
            Post post;
            post.id = postId++;
            post.dateline = at;
            // Posts alternate, starting with the customer.
            bool fromStaff = p % 2 == 1;
            // An author is drawn for every post, client posts included, so the draw sequence does
            // not depend on who wrote each post.
            const StaffMember& author = desk.staff[static_cast<size_t>(lcg.Below(4))];
            post.fullname = fromStaff ? author.fullname : t.fullname;
            post.email = fromStaff ? author.email : t.email;
            post.creator = fromStaff ? "staff" : "client";
            post.staffid = fromStaff ? author.id : 0;
            post.isemailed = !fromStaff;
            if (fromStaff) {
                post.contents = std::string(lcg.Pick(kStaffReplies)) + "\n\n— " + author.fullname;
                t.lastreplier = author.fullname;
                t.laststaffreplytime = at;
            } else {
                // The first post on every eighth ticket, from i = 5, holds 60 sentences.
                bool longPost = i % 8 == 5 && p == 0;
                post.contents = CustomerText(lcg, longPost ? 60 : 2 + lcg.Below(6)) + ",\n" + t.fullname;
                t.lastreplier = t.fullname;
            }
            // p == 1 is always a staff post, so the editor is that post's staff author.
            if (p == 1 && i % 13 == 0) {
                post.edited = true;
                post.editedbystaffid = post.staffid;
                post.editeddateline = at + 10 * kMinute;
            }
            t.posts.push_back(std::move(post));
            // Each next post comes 37 minutes to just under 5 hours 37 minutes later.
            at += 37 * kMinute + lcg.Below(5 * 3600);
        }
        // After the loop, at lies past the last post. Clamping keeps lastactivity at least a
        // minute before now, even when the thread would run into the future.
        t.lastactivity = std::min(at, now - 60);
        // Tickets with i % 4 == 1 get an attachment, whose kind follows i % 3.
        if (i % 4 == 1) AddDemoAttachments(t, i);

        if (i % 3 == 0) {
            t.notes.push_back({noteId++, t.dateline + kHour, "Alex Morgan",
                               "Customer's on the Professional plan; don't promise on-site visits.", "ticket"});
        }
        if (i % 7 == 2) {
            t.notes.push_back({noteId++, t.dateline + 2 * kHour, "Jürgen Weiß",
                               "Prefers phone calls after 14:00 (their time). Very patient — say thanks!", "user"});
        }
        // Two time entries on every fourth ticket, starting at i = 2.
        if (i % 4 == 2) {
            t.billing.push_back({trackId++, t.dateline + 3 * kHour, "Priya Raman", 45, 30, "Remote session, reset the VPN profile."});
            t.billing.push_back({trackId++, t.dateline + 5 * kHour, "Alex Morgan", 60, 60, ""});
        }
        desk.tickets.emplace(t.ticketid, std::move(t));
    }
    // Touch runs once, after all tickets are in place.
    desk.Touch();
}

void SeedGenerated(Desk& desk, int count) {
    SeedReferenceLists(desk);
    for (StaffMember& member : desk.staff) {
        // The demo user is assigned all four departments, so every generated ticket falls in one
        // of them.
        if (member.username == kDemoUser) member.departments = {1, 2, 3, 4};
    }
    constexpr int64_t kBase = 1765000000;  // fixed, so generated desks do not depend on the clock
    // The seed depends only on count, so equal counts give equal desks.
    Lcg lcg(static_cast<uint32_t>(count) * 2654435761u);
    // A pool of post bodies made once keeps seeding 5,000 tickets well under a second.
    std::vector<std::string> bodies(61);
    for (std::string& body : bodies) {
        while (body.size() < 1100) {
            body += lcg.Pick(kSentences);
            body += ' ';
        }
    }
    int postId = 1, noteId = 1, trackId = 1;
    for (int i = 0; i < count; ++i) {
        Ticket t;
        // Ids run 1..count, with display ids from GEN-100000 upward. The subject carries the
        // ticket number, so repeated subjects stay distinct.
        t.ticketid = i + 1;
        t.displayid = "GEN-" + std::to_string(100000 + i);
        const Customer& customer = kCustomers[static_cast<size_t>(i) % kCustomers.size()];
        t.fullname = customer.name;
        t.email = customer.email;
        t.phoneno = customer.phone;
        t.subject = std::string(kSubjects[static_cast<size_t>(i) % kSubjects.size()]) + " (" + std::to_string(i + 1) + ")";
        t.departmentid = 1 + i % 4;
        // Status, priority and owner cycle by index without randomness; owner is 0 on every fifth
        // ticket.
        t.statusid = 1 + i % 5;
        t.priorityid = 1 + i % 4;
        t.emailqueueid = 1;
        t.userid = 5000 + i;
        t.ownerstaffid = i % 5;
        t.ipaddress = "198.51.100." + std::to_string(i % 250);
        t.isnew = i % 10 == 0;
        // Tickets are an hour apart, the last one an hour before kBase; e.g. with count 5000, the
        // first is 5000 hours before kBase.
        t.dateline = kBase - static_cast<int64_t>(count - i) * kHour;
        // Every third ticket is due two days after creation; the rest have no due time.
        t.duetime = i % 3 == 0 ? t.dateline + 2 * kDay : 0;
        t.slaplanid = 1;
        t.ticketslaplanid = 1;
        // Ten posts per ticket, an hour apart, alternating between customer and staff id 1.
        for (int p = 0; p < 10; ++p) {
            Post post;
            post.id = postId++;
            post.dateline = t.dateline + p * kHour;
            bool fromStaff = p % 2 == 1;
            post.fullname = fromStaff ? "Alex Morgan" : t.fullname;
            post.email = fromStaff ? "alex.morgan@dorvex.example" : t.email;
            post.creator = fromStaff ? "staff" : "client";
            post.staffid = fromStaff ? 1 : 0;
            post.contents = "Message " + std::to_string(p + 1) + " on " + t.displayid + ": ";
            // The choice of body is the only random draw per post.
            post.contents += bodies[lcg.Below(static_cast<int>(bodies.size()))];
            // Every post ends up exactly 1024 bytes.
            FitToLength(post.contents, 1024);
            t.posts.push_back(std::move(post));
        }
        // posts.back() is p = 9, a staff post.
        t.lastreplier = t.posts.back().fullname;
        t.lastactivity = t.posts.back().dateline;
        t.laststaffreplytime = t.posts[8].dateline;
        for (int n = 0; n < 2; ++n) {
            t.notes.push_back({noteId++, t.dateline + (n + 1) * kHour, "Alex Morgan",
                               "Internal note " + std::to_string(n + 1) + " on ticket " + t.displayid + ".",
                               n == 0 ? "ticket" : "user"});
        }
        // timespent is 15 then 30, and timebillable 0 then 15.
        for (int b = 0; b < 2; ++b) {
            t.billing.push_back({trackId++, t.dateline + (b + 2) * kHour, "Alex Morgan", 15 * (b + 1), 15 * b,
                                 b == 0 ? "Initial diagnosis" : "Follow-up call"});
        }
        desk.tickets.emplace(t.ticketid, std::move(t));
    }
    desk.Touch();
}

}  // namespace dvx::server
