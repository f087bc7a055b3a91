/*
 * Copies the current login answer's lists into id-and-name vectors. From them it names the ids a
 * ticket carries for display, and turns command-line text into ids. Resolve accepts a listed id or
 * a unique name, compared without letter case, and otherwise throws a usage error that lists the
 * choices.
 */
#include "cli/LoginNames.h"

#include <charconv>
#include <optional>

#include "app/LoginData.h"
#include "cli/Options.h"
#include "core/CaseFold.h"

namespace dvx::cli {
namespace {

std::string Listed(const std::vector<LoginEntry>& entries) {
    std::string listed;
    for (const LoginEntry& entry : entries) {
        // Entries read as "3 Open, 5 Closed".
        listed += listed.empty() ? "" : ", ";
        listed += std::to_string(entry.id) + " " + entry.name.ToUtf8();
    }
    return listed;
}

// The whole text must be a decimal number. "12" gives 12, while "12a", "", "+3" and values beyond
// 32 bits give nothing; "-4" is accepted.
std::optional<std::int32_t> WholeNumber(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

LoginNames::LoginNames() {
    const DorvexMobile::LoginSnapshotPtr login = DorvexMobile::CurrentLogin();
    staffId_ = login->staffid;
    for (const auto& s : login->statuses) statuses_.push_back({s.ticketstatusid, s.title});
    for (const auto& p : login->priorities) priorities_.push_back({p.priorityid, p.title});
    for (const auto& d : login->departments) departments_.push_back({d.departmentid, d.title});
    for (const auto& m : login->staff) staff_.push_back({m.staffid, m.fullname});
}

const std::vector<LoginEntry>& LoginNames::Entries(List list) const {
    switch (list) {
        case List::Department: return departments_;
        case List::Status: return statuses_;
        case List::Priority: return priorities_;
        // Staff and any value not matched above share this branch.
        default: return staff_;
    }
}

String LoginNames::Find(const std::vector<LoginEntry>& entries, std::int32_t id) {
    for (const LoginEntry& entry : entries) {
        if (entry.id == id) return entry.name;
    }
    // An id missing from the list is shown as its decimal number, so 42 shows as "42".
    String number;
    number.Format(u"%d", id);
    return number;
}

String LoginNames::Owner(std::int32_t id) const {
    // 0 is shown as unassigned even when the staff list holds an entry with id 0.
    if (id == 0) return u"- Unassigned -";
    return Find(staff_, id);
}

std::int32_t LoginNames::Resolve(List list, const std::string& text, const std::string& what) const {
    const std::vector<LoginEntry>& entries = Entries(list);
    if (entries.empty()) {
        throw UsageError("no " + what + " list is stored yet: synchronise first ('dorvex --yes sync'), which "
                         "stores the lists of the log-in");
    }
    // Text that parses as a number is never tried as a name. A number the list lacks goes straight
    // to the not-in-list error, so an entry named "7" can be chosen only by its id.
    if (const auto number = WholeNumber(text)) {
        for (const LoginEntry& entry : entries)
            if (entry.id == *number) return entry.id;
    } else {
        // As people type names: letter case aside in any script, as the window compares them.
        const String typed = String::FromUtf8(text);
        std::vector<LoginEntry> named;
        for (const LoginEntry& entry : entries)
            if (CompareIgnoringCase(entry.name.View(), typed.View()) == 0) named.push_back(entry);
        // A name shared by several entries is refused with all of them listed, rather than one
        // being picked.
        if (named.size() == 1) return named.front().id;
        if (named.size() > 1)
            throw UsageError(what + " '" + text + "' is the name of more than one: " + Listed(named) +
                             "; give the id instead");
    }
    throw UsageError(what + " '" + text + "' is not in the lists of the last log-in; choose one of: " +
                     Listed(entries));
}

}  // namespace dvx::cli
