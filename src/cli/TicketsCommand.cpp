#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/ListOrder.h"
#include "app/NewActivity.h"
#include "app/TicketDatabase.h"
#include "app/TicketList.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "cli/LoginNames.h"
#include "cli/Terminal.h"
#include "cli/TicketJson.h"
#include "cli/Text.h"
#include "core/TicketListRecords.h"
#include "core/TicketRecord.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// Names of the login lists as listing cells, each made once per id: a long list repeats a few
// statuses, priorities and owners thousands of times.
class ListingNames {
public:
    explicit ListingNames(const LoginNames& names) : names_(names) {}

    const std::string& Status(std::int32_t id) { return Cell(statuses_, id, [&] { return names_.Status(id); }); }
    const std::string& Priority(std::int32_t id) { return Cell(priorities_, id, [&] { return names_.Priority(id); }); }
    const std::string& Owner(std::int32_t id) { return Cell(owners_, id, [&] { return names_.Owner(id); }); }

private:
    template <typename Name>
    static const std::string& Cell(std::unordered_map<std::int32_t, std::string>& cells, std::int32_t id, Name name) {
        auto found = cells.find(id);
        if (found == cells.end()) found = cells.emplace(id, ListingCell(name().ToUtf8())).first;
        return found->second;
    }

    const LoginNames& names_;
    std::unordered_map<std::int32_t, std::string> statuses_, priorities_, owners_;
};

using Cells = std::array<std::string, 5>;

Cells ListingCells(const TicketListFields& t, ListingNames& names) {
    Cells cells{std::string(), names.Status(t.ticketstatusid), names.Priority(t.priorityid),
                names.Owner(t.ownerstaffid), std::string()};
    AppendListingCell(cells[0], t.ticketdisplayid);
    AppendListingCell(cells[4], t.subject);
    return cells;
}

// The printed listing, held until every row was read. It grows in blocks, so that a long listing
// is never copied to make room; a long one's blocks are faulted in by the kernel in one call
// each rather than a page at a time, which costs a listing of a large desk more than its copying.
class ListingText {
public:
    // The block that takes the next line.
    std::string& Tail() {
        if (blocks_.empty() || blocks_.back().size() > blocks_.back().capacity() - kLineBytes) {
            std::string& block = blocks_.emplace_back();
            block.reserve(blocks_.size() == 1 ? kFirstBlockBytes : kBlockBytes);
            if (blocks_.size() > 1) Prefault(block);
        }
        return blocks_.back();
    }

    void WriteTo(std::ostream& out) const {
        for (const std::string& block : blocks_) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }

private:
    // Most listings fit the first block; a longer line only grows its block.
    static constexpr std::size_t kFirstBlockBytes = 64 * 1024;
    static constexpr std::size_t kBlockBytes = 1024 * 1024;
    static constexpr std::size_t kLineBytes = 1024;

    // Only a hint: where the kernel does not know it, the pages come one fault at a time.
    static void Prefault(std::string& block) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(block.data());
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t end = (begin + block.capacity()) / page * page;
        if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }

    std::vector<std::string> blocks_;
};

// Tab-separated, one line per ticket, as a script reads it; written straight into the listing.
void AppendTabbed(ListingText& listing, const TicketListFields& t, ListingNames& names) {
    std::string& out = listing.Tail();
    AppendListingCell(out, t.ticketdisplayid);
    out += '\t';
    out += names.Status(t.ticketstatusid);
    out += '\t';
    out += names.Priority(t.priorityid);
    out += '\t';
    out += names.Owner(t.ownerstaffid);
    out += '\t';
    AppendListingCell(out, t.subject);
    out += '\n';
}

// Columns padded to their widest cell, for a terminal; needs every row first.
void AppendAligned(ListingText& listing, const std::vector<Cells>& rows) {
    std::array<std::size_t, 5> widths{};
    for (const Cells& cells : rows) {
        for (std::size_t c = 0; c < 4; ++c) widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
    }
    for (const Cells& cells : rows) {
        std::string& out = listing.Tail();
        for (std::size_t c = 0; c < 5; ++c) {
            out += cells[c];
            if (c == 4) break;
            out.append(widths[c] - DisplayWidth(cells[c]) + 2, ' ');
        }
        out += '\n';
    }
}

// The printed listing's rows in the list's order. Under a number column the list places the rows
// whose number is negative as one block (see SortsByName), so they are kept apart until the end.
class PrintedRows {
public:
    PrintedRows(bool aligned, ListingNames& names) : aligned_(aligned), names_(names) {}

    void Add(const TicketListFields& t, bool belowZero) {
        if (aligned_) (belowZero ? belowZeroCells_ : cells_).push_back(ListingCells(t, names_));
        else AppendTabbed(belowZero ? belowZeroText_ : text_, t, names_);
    }

    void WriteTo(std::ostream& out, bool belowZeroFirst) {
        if (aligned_) {
            std::vector<Cells>& first = belowZeroFirst ? belowZeroCells_ : cells_;
            std::vector<Cells>& second = belowZeroFirst ? cells_ : belowZeroCells_;
            first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
            AppendAligned(text_, first);
            text_.WriteTo(out);
            return;
        }
        (belowZeroFirst ? belowZeroText_ : text_).WriteTo(out);
        (belowZeroFirst ? text_ : belowZeroText_).WriteTo(out);
    }

private:
    bool aligned_;
    ListingNames& names_;
    ListingText text_, belowZeroText_;
    std::vector<Cells> cells_, belowZeroCells_;
};

// The rows the listing keeps of those the query gives.
struct RowFilter {
    std::int32_t onlyStatus = -1;  // -1: any
    const NewActivity* onlyNew = nullptr;

    // activity() gives the ticket id and last activity; asked for only when new tickets alone are
    // listed.
    template <typename Activity>
    bool Keeps(std::int32_t status, Activity activity) const {
        if (onlyStatus != -1 && status != onlyStatus) return false;
        if (!onlyNew) return true;
        const auto [ticketid, lastactivity] = activity();
        return onlyNew->IsNew(ticketid, lastactivity);
    }
};

void WriteJson(std::ostream& out, const TicketRecord& t, bool marked, bool isNew, const LoginNames& names) {
    JsonObject object(out);
    WriteTicketFields(object, t, names, TicketFields::Listed);
    object.Bool("markedfordeletion", marked).Bool("new", isNew);
}

}  // namespace

int TicketsCommand(Context& context, Options& options) {
    const bool all = options.Flag("--all");
    const auto departmentText = options.Value("--department");
    const auto statusText = options.Value("--status");
    const auto sort = options.Number("--sort", 0, 7);
    const bool ascending = options.Flag("--asc");
    const bool descending = options.Flag("--desc");
    const bool json = options.Flag("--json");
    const bool onlyNew = options.Flag("--new");
    options.Finish();
    if (ascending && descending) throw UsageError("--asc and --desc cannot be given together");

    TicketDatabase database;
    OpenDatabase(context, database);
    LoadLoginData(context);
    const LoginNames names;
    // Ids or names, as set takes them; one the lists do not hold is a mistake, not an empty list.
    const auto pick = [&](const std::optional<std::string>& text, LoginNames::List list, const char* what) {
        std::optional<std::int32_t> id;
        if (text) id = *text == "-1" ? -1 : names.Resolve(list, *text, what);
        return id;
    };
    const auto department = pick(departmentText, LoginNames::List::Department, "department");
    const auto status = pick(statusText, LoginNames::List::Status, "status");
    ListQueryInputs selection = CurrentListQueryInputs();
    if (all) {
        selection.viewBits = kViewAll;
        selection.filter = {};
    }
    if (department) {
        selection.filter.department = static_cast<std::int32_t>(*department);
        selection.filter.status = -1;
    }
    // The list's query knows a status only within a department; across departments the rows are
    // picked here.
    std::int32_t onlyStatus = -1;
    if (status) {
        if (selection.filter.department == -1) onlyStatus = static_cast<std::int32_t>(*status);
        else selection.filter.status = static_cast<std::int32_t>(*status);
    }
    if (sort) selection.sortColumn = static_cast<std::uint32_t>(*sort);
    if (ascending) selection.sortDirection = kSortAscending;
    if (descending) selection.sortDirection = kSortDescending;

    TicketListReader reader(database);
    if (!reader.Start(selection)) {
        ShowError(context.host, reader.QueryErrorText());
        throw CommandFailure("the tickets could not be listed");
    }
    // The marks are read before the rows. A printed listing shows neither, so it reads the
    // new-activity marks only to pick the new tickets.
    std::unordered_set<std::int32_t> marked;
    if (json && !ReadDeletionMarks(database, marked)) {
        ShowError(context.host, u"An error occurred while querying the database!");
        throw CommandFailure("the tickets could not be listed");
    }
    NewActivity seen;
    if ((json || onlyNew) && !seen.Load(database)) {
        if (onlyNew) throw CommandFailure("the new-activity marks could not be read");
        context.terminal.Note("dorvex: the new-activity marks could not be read; no ticket is shown as new");
    }
    // The listing is built whole and printed only once every row was read: a failure prints
    // nothing rather than a part that looks complete.
    RowFilter filter{onlyStatus, onlyNew ? &seen : nullptr};
    ListingNames listingNames(names);
    PrintedRows printed(!json && context.terminal.OutIsTerminal(), listingNames);
    const std::uint32_t column = selection.sortColumn, direction = selection.sortDirection;
    // Names and JSON need whole records, which are sorted as the window sorts them; a printed
    // listing by a number reads only what it shows.
    const bool records = json || SortsByName(column);
    std::vector<TicketRecord> rows;
    TicketRecord ticket;
    TicketListFields fields;
    bool failed = false;
    while (reader.Next(failed)) {
        if (records) {
            reader.Read(ticket);
            if (filter.Keeps(ticket.ticketstatusid, [&] { return std::pair(ticket.ticketid, ticket.lastactivity); }))
                rows.push_back(ticket);
        } else {
            reader.ReadListed(fields);
            const auto activity = [&] { return std::pair(reader.TicketId(), reader.LastActivity()); };
            if (filter.Keeps(fields.ticketstatusid, activity)) printed.Add(fields, reader.SortNumber() < 0);
        }
    }
    reader.Finish();
    if (failed) {
        ShowError(context.host, u"An error occurred while querying the database!");
        throw CommandFailure("the tickets could not be listed");
    }
    SortListedTickets(rows, column, direction);
    if (json) {
        std::ostringstream jsonText;
        jsonText << '[';
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) jsonText << ',';
            const TicketRecord& t = rows[i];
            WriteJson(jsonText, t, marked.count(t.ticketid) != 0, seen.IsNew(t.ticketid, t.lastactivity), names);
        }
        jsonText << "]\n";
        context.terminal.Out() << jsonText.str();
        return kExitOk;
    }
    for (const TicketRecord& t : rows) {
        const std::string displayId = t.ticketdisplayid.ToUtf8(), subject = t.subject.ToUtf8();
        fields.ticketdisplayid = displayId;
        fields.ticketstatusid = t.ticketstatusid;
        fields.priorityid = t.priorityid;
        fields.ownerstaffid = t.ownerstaffid;
        fields.subject = subject;
        printed.Add(fields, false);
    }
    printed.WriteTo(context.terminal.Out(), direction == kSortDescending);
    return kExitOk;
}

}  // namespace dvx::cli
