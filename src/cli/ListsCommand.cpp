/*
 * Prints the stored login lists (departments, statuses, priorities and staff) as one JSON object
 * or as tab-separated lines. The lists come from the login answer that LoadLoginData loads and
 * LoginNames copies.
 */
#include <ostream>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "cli/LoginNames.h"
#include "cli/Text.h"

namespace dvx::cli {
namespace {

struct ListInfo {
    LoginNames::List list;
    const char* key;    // JSON member and listing heading
    const char* label;  // the value's name in a listing line
};

// The order of this table is the order of the JSON members and of the listing lines.
constexpr ListInfo kLists[] = {
    {LoginNames::List::Department, "departments", "department"},
    {LoginNames::List::Status, "statuses", "status"},
    {LoginNames::List::Priority, "priorities", "priority"},
    {LoginNames::List::Staff, "staff", "staff"},
};

}  // namespace

int ListsCommand(Context& context, Options& options) {
    const bool json = options.Flag("--json");
    options.Finish();
    LoadLoginData(context);
    const LoginNames names;
    std::ostream& out = context.terminal.Out();
    if (json) {
        JsonObject document(out);
        // A negative staff id means no logged-in staff member is known and is written as null.
        if (names.StaffId() >= 0) document.Field("staffid", names.StaffId());
        else document.Null("staffid");
        for (const ListInfo& info : kLists) {
            document.Key(info.key) << '[';
            bool first = true;
            for (const LoginEntry& entry : names.Entries(info.list)) {
                if (!first) out << ',';
                first = false;
                // The temporary object writes its closing brace at the end of this statement,
                // before the next comma.
                JsonObject(out).Field("id", entry.id).Field("name", entry.name);
            }
            out << ']';
        }
    } else {
        // One line an entry: list, id, name; tab-separated for scripts.
        for (const ListInfo& info : kLists) {
            for (const LoginEntry& entry : names.Entries(info.list)) {
                out << info.label << '\t' << entry.id << '\t' << ListingCell(entry.name.ToUtf8()) << '\n';
            }
        }
    }
    if (json) out << '\n';
    // The output is written before this check, so with nothing stored a script still gets a
    // complete document with empty arrays, followed by the failure.
    if (names.Empty()) throw CommandFailure("no lists are stored yet: synchronise first ('dorvex --yes sync')");
    return kExitOk;
}

}  // namespace dvx::cli
