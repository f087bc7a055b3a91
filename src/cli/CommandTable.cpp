/*
 * Holds every command's name, handler, usage line, summary, description, option list and examples
 * in one static table, and prints the help texts from it. FindCommand looks a name up in that
 * table, and the overview, 'help COMMAND' and Commands() read the same entries, so an entry added
 * to kCommands shows up in all of them at once. PrintOption lays out one option line for both the
 * global and the per-command lists, giving both the same 24-column layout.
 */
#include <ostream>

#include "cli/Command.h"

namespace dvx::cli {
namespace {

// Each entry holds the option's name, a second field that is null in every table here, the
// placeholder for its value (null for a flag) and its help line. PrintOption prints the
// placeholder after the name. The tables carry no defaults or limits: the numbers in the help
// lines are text only.
const OptionInfo kSyncOptions[] = {
    {"--json", nullptr, nullptr, "print the verdicts (and a failure) as one JSON object on standard output"},
    {"--resend", nullptr, nullptr, "send again the forwards an interrupted synchronisation may have sent"},
};
// The ID|NAME placeholder marks an option that takes one value word; only the help line says it
// may be an id or a name.
const OptionInfo kTicketsOptions[] = {
    {"--all", nullptr, nullptr, "every view and department, whatever the stored selection"},
    {"--department", nullptr, "ID|NAME", "only this department"},
    {"--status", nullptr, "ID|NAME", "only this status (within --department when given)"},
    {"--sort", nullptr, "0-7", "sort key: 0 creation date, 1 creator name, 2 department, 3 status, 4 priority, "
                               "5 due date, 6 last activity, 7 last replier"},
    {"--asc", nullptr, nullptr, "ascending order"},
    {"--desc", nullptr, nullptr, "descending order"},
    {"--new", nullptr, nullptr, "only tickets with activity since they were last opened"},
    {"--json", nullptr, nullptr, "one JSON array on standard output"},
};
const OptionInfo kSearchOptions[] = {
    {"--limit", nullptr, "N", "at most N results (20 by default)"},
    {"--json", nullptr, nullptr, "one JSON array of the results, best first"},
};
const OptionInfo kShowOptions[] = {
    {"--page", nullptr, "N", "the page of posts to show (the posts-per-page setting); 1 by default"},
    {"--json", nullptr, nullptr, "one JSON object: the ticket, its notes, billing entries, attachments and "
                                 "posts (every post, or the page given)"},
};
// --drop is listed as a flag; the change it names comes from the words after it, as the pending
// usage line shows.
const OptionInfo kPendingOptions[] = {
    {"--json", nullptr, nullptr, "one JSON array with every field of each queued change"},
    {"--drop", nullptr, nullptr, "throw the queued change named after it away (asks first; --yes answers)"},
};
const OptionInfo kListsOptions[] = {
    {"--json", nullptr, nullptr, "one JSON object with the four lists"},
};
const OptionInfo kReplyOptions[] = {
    {"--text", nullptr, "TEXT", "the reply's text"},
    {"--text-file", nullptr, "FILE", "read the text from FILE (UTF-8); '-' reads standard input"},
    {"--attach", nullptr, "FILE", "attach a file; it is read when the synchronisation sends the reply"},
    {"--sketch", nullptr, "PNG", "attach a handwritten sketch (a PNG file, kept in the ticket's folder)"},
};
const OptionInfo kNoteOptions[] = {
    {"--text", nullptr, "TEXT", "the note's text"},
    {"--text-file", nullptr, "FILE", "read the text from FILE (UTF-8); '-' reads standard input"},
    {"--user", nullptr, nullptr, "a note on the ticket's user instead of on the ticket"},
};
const OptionInfo kForwardOptions[] = {
    {"--to", nullptr, "ADDRESSES", "the recipients' e-mail addresses"},
    {"--text", nullptr, "TEXT", "the message"},
    {"--text-file", nullptr, "FILE", "read the message from FILE (UTF-8); '-' reads standard input"},
    {"--quote", nullptr, nullptr, "include the ticket's replies"},
};
const OptionInfo kBillOptions[] = {
    {"--worked", nullptr, "MINUTES", "time worked (required, more than 0)"},
    {"--billable", nullptr, "MINUTES", "time billable, at most the time worked; the time worked by default"},
    {"--notes", nullptr, "TEXT", "notes of the entry"},
    {"--worker", nullptr, "NAME|ID", "the staff member credited (see dorvex lists); yourself by default"},
};
const OptionInfo kDeleteOptions[] = {
    {"--undo", nullptr, nullptr, "remove the deletion mark instead"},
};
// --json appears as an option of attachments, but its help makes it meaningful only with --list,
// matching the usage line 'attachments DISPLAYID [--off | --list [--json]]'.
const OptionInfo kAttachmentsOptions[] = {
    {"--off", nullptr, nullptr, "no longer ask for them"},
    {"--list", nullptr, nullptr, "list the downloaded ones with their paths instead"},
    {"--json", nullptr, nullptr, "with --list: one JSON array, the attachments of dorvex show --json"},
};

// An empty span for commands without options of their own; PrintCommandHelp then leaves out the
// Options heading entirely.
std::span<const OptionInfo> None() { return {}; }

// Declared ahead because kCommands names it as the help entry's handler before its definition
// below.
int HelpCommand(Context&, Options&);

// The order here is the overview's order and the order Commands() returns. FindCommand takes the
// first entry whose name matches, so names must stay distinct. usage is printed after 'Usage:
// dorvex ', description as it is, and examples is split at each line break into one indented shell
// line, so a single example cannot span lines. A summary sits beside a name padded to 13 columns.
const CommandInfo kCommands[] = {
    {"config", ConfigCommand, "config show | config set url|user|db|attpath|maxatt|postspp|autosync VALUE | config password",
     "show or change the settings",
     "Shows or changes the settings. 'config show' prints one setting a line, NAME, a tab and the value\n"
     "(line breaks and tabs in a value written as \\n and \\t), including the ticket list's stored view\n"
     "and sort. 'config password' reads the password from the terminal without echo, or one line from\n"
     "standard input when it is not a terminal, and stores only its digest. 'config set autosync N'\n"
     "makes the open window synchronise every N minutes (0, the default, turns it off).",
     None(),
     "dorvex config set url https://desk.example.com/\n"
     "dorvex config set user jane\n"
     "dorvex config password\n"
     "dorvex config show"},
    {"sync", SyncCommand, "sync [--resend] [--json]", "synchronise with the server",
     "Synchronises with the server: logs in, sends the queued changes, downloads the tickets and\n"
     "logs out. The first synchronisation offers to create the database (--yes accepts). Progress\n"
     "goes to standard error: a line redrawn in place on a terminal, one line per stage otherwise\n"
     "(--progress shows every step, --quiet nothing). At the end the server's verdicts are printed;\n"
     "a failure ends with one line naming the stage, the cause and what to do next.\n"
     "Exit status: 0 completed and the server accepted every change sent; 3 completed, but the server\n"
     "rejected changes (they stay queued and go again with the next synchronisation, listed as error\n"
     "lines), or kept forwards queued that an interrupted synchronisation may have sent (--resend\n"
     "sends them); 1 failed; 130 cancelled by Ctrl-C (a second Ctrl-C ends at once). Files that\n"
     "could not be saved are listed as error lines too.",
     kSyncOptions,
     "dorvex --yes sync\n"
     "dorvex --quiet sync --json > verdicts.json"},
    {"tickets", TicketsCommand,
     "tickets [--all] [--department ID|NAME] [--status ID|NAME] [--sort 0-7] [--asc|--desc] [--new] [--json]",
     "list the downloaded tickets",
     "Lists the downloaded tickets: display id, status, priority, owner, subject. Without options the\n"
     "stored view, tree selection and sort order are used, as in the ticket list. On a terminal the\n"
     "columns are aligned; otherwise they are separated by tabs. A ticket is new when it has had\n"
     "activity since it was last opened (in the window or with 'dorvex show'); --new lists only those.",
     kTicketsOptions,
     "dorvex tickets --all --sort 6 --desc\n"
     "dorvex tickets --status 1 --json\n"
     "dorvex tickets --all --new"},
    {"show", ShowCommand, "show DISPLAYID [--page N] [--json]", "show a ticket",
     "Shows a ticket with its notes, billing entries, downloaded attachments (with their paths) and\n"
     "one page of its posts. A page past the last one fails before anything is printed.",
     kShowOptions,
     "dorvex show ABC-1234\n"
     "dorvex show ABC-1234 --page 2"},
    {"search", SearchCommand, "search WORDS... [--limit N] [--json]", "search the downloaded tickets",
     "Searches the downloaded tickets without a network: subjects, display ids, names, e-mail\n"
     "addresses, posts and notes. Letter case and accents do not matter. Every word must match;\n"
     "\"quoted words\" (or one argument with blanks in it) match as a phrase, and a word ending in * as a\n"
     "prefix. Prints display id, subject and a piece of the matching text with each match in\n"
     "[brackets], best match first, separated by tabs. The index is rebuilt after each download; when\n"
     "it is missing or out of date it is rebuilt first, with progress on standard error. Exit status 1\n"
     "when nothing matches.",
     kSearchOptions,
     "dorvex search vpn\n"
     "dorvex search '\"deja vu\"' conn* --limit 5 --json"},
    {"pending", PendingCommand,
     "pending [--json] | pending --drop DISPLAYID reply|note|forward|delete|propchange PROPERTY|billing ID",
     "list or throw away the queued changes",
     "Lists the changes waiting for the next synchronisation: display id, kind, and the text shortened\n"
     "to 25 characters. --drop throws one away for good, after the question the window's pending-change\n"
     "manager asks. PROPERTY is owner, department, status or priority; ID is the billing entry's id (see\n"
     "--json). A ticket that is no longer downloaded is named by its ticket id.",
     kPendingOptions,
     "dorvex pending --json\n"
     "dorvex --yes pending --drop ABC-1234 propchange status\n"
     "dorvex pending --drop ABC-1234 billing 2"},
    {"lists", ListsCommand, "lists [--json]", "print the departments, statuses, priorities and staff",
     "Prints the departments, statuses, priorities and staff members of the last log-in, each with its\n"
     "id: the names and ids that 'set' and 'bill --worker' accept.",
     kListsOptions, "dorvex lists\ndorvex lists --json"},
    {"reply", ReplyCommand, "reply DISPLAYID (--text TEXT | --text-file FILE) [--attach FILE] [--sketch PNG]",
     "queue a reply",
     "Queues a reply, optionally with a file and a handwritten sketch (a PNG file). It replaces a reply\n"
     "already queued for the ticket: that is said on standard error, and asked on a terminal.",
     kReplyOptions,
     "dorvex reply ABC-1234 --text \"Fixed in 2.1, see the attached notes.\" --attach notes.txt\n"
     "printf 'Line one\\nLine two\\n' | dorvex reply ABC-1234 --text-file -"},
    {"note", NoteCommand, "note DISPLAYID (--text TEXT | --text-file FILE) [--user]", "queue a note",
     "Queues a ticket note, or a user note with --user. It replaces a note already queued for the\n"
     "ticket: that is said on standard error, and asked on a terminal.",
     kNoteOptions, "dorvex note ABC-1234 --text \"Called the customer.\""},
    {"forward", ForwardCommand, "forward DISPLAYID --to ADDRESSES (--text TEXT | --text-file FILE) [--quote]",
     "queue a forward",
     "Queues a forward of the ticket. It replaces a forward already queued for the ticket: that is\n"
     "said on standard error, and asked on a terminal.",
     kForwardOptions, "dorvex forward ABC-1234 --to lead@example.com --text \"Please look.\" --quote"},
    {"set", SetCommand, "set DISPLAYID owner|department|status|priority NAME|ID", "change a ticket's property",
     "Changes a property of the ticket now and queues the change. The value is a name or an id from\n"
     "the last log-in (see dorvex lists); anything else is refused with the valid choices. The owner\n"
     "may also be 0 or 'unassigned'.",
     None(),
     "dorvex set ABC-1234 status Closed\n"
     "dorvex set ABC-1234 owner \"Jane Doe\"\n"
     "dorvex set ABC-1234 priority 3"},
    {"bill", BillCommand, "bill DISPLAYID --worked MINUTES [--billable MINUTES] [--notes TEXT] [--worker NAME|ID]",
     "queue a billing entry",
     "Queues a billing entry. Billable time defaults to the time worked; the worker to yourself.",
     kBillOptions, "dorvex bill ABC-1234 --worked 45 --billable 30 --notes \"on site\""},
    {"delete", DeleteCommand, "delete DISPLAYID [--undo]", "mark a ticket for deletion",
     "Marks the ticket for deletion at the next synchronisation (after a question; --yes answers), or\n"
     "removes the mark with --undo.",
     kDeleteOptions, "dorvex --yes delete ABC-1234"},
    {"attachments", AttachmentsCommand, "attachments DISPLAYID [--off | --list [--json]]",
     "download a ticket's attachments, or list them",
     "Asks for the ticket's attachments at the next synchronisation, or no longer with --off. --list\n"
     "prints the files already downloaded, one a line: path, size in bytes and 'checksum passed' or\n"
     "'checksum failed' (a file kept after failing its checksum), separated by tabs.",
     kAttachmentsOptions,
     "dorvex attachments ABC-1234 && dorvex --yes sync\n"
     "dorvex attachments ABC-1234 --list | cut -f1"},
    {"help", HelpCommand, "help [COMMAND|json]", "describe dorvex or a command, or print the JSON Schema",
     "Describes dorvex or one command. 'help json' prints the JSON Schema of the documents that the\n"
     "--json options of sync, tickets, show, search, pending, lists and attachments print, and nothing\n"
     "else, so that 'dorvex help json > schema.json' saves it for a validator.", None(),
     "dorvex help reply\ndorvex help json > schema.json"},
};

// Takes at most one topic word. 'json' is tested before the command names, so it wins over any
// command of that name; no topic prints the overview.
int HelpCommand(Context& context, Options& options) {
    const auto topic = options.NextPositional();
    options.Finish();
    std::ostream& out = context.terminal.Out();
    if (!topic) {
        PrintOverview(out);
    } else if (*topic == "json") {
        PrintJsonHelp(out);
    } else if (const CommandInfo* command = FindCommand(*topic)) {
        PrintCommandHelp(out, *command);
    } else {
        // An unknown topic is thrown as a UsageError, not returned as a status; the message names
        // the two kinds of topic accepted.
        throw UsageError("no help on '" + *topic + "' (a command's name, or json)");
    }
    return kExitOk;
}

// Builds the left cell from two spaces, the short name and ', ' when there is one, the long name,
// and the value placeholder after a space. It then pads so the help starts at column 24. Example:
// '  --department ID|NAME' is 22 characters, so 2 spaces follow.
void PrintOption(std::ostream& out, const OptionInfo& option) {
    std::string left = "  ";
    if (option.shortName) left += std::string(option.shortName) + ", ";
    left += option.name;
    if (option.value) left += std::string(" ") + option.value;
    out << left;
    // Padding is 24 minus the cell's length only while the cell is shorter than 24, so a
    // 23-character cell still gets one space. A cell of 24 or more ends its line, and the help
    // starts on the next line indented 24 spaces, which keeps the help column straight.
    out << (left.size() < 24 ? std::string(24 - left.size(), ' ') : std::string("\n") + std::string(24, ' '));
    out << option.help << '\n';
}

}  // namespace

// A view of the static table, valid for the whole run; the entries are not copied.
std::span<const CommandInfo> Commands() { return kCommands; }

// Linear search by exact, case-sensitive name, in table order. It returns nullptr for an unknown
// name, which HelpCommand turns into a usage error; otherwise the pointer points into the static
// table.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

void PrintOverview(std::ostream& out) {
    // The fixed text covers the global switches and exit statuses; the command and option lists
    // between its parts are generated from the tables.
    out << "Usage: dorvex [--yes|--no] [--quiet|--verbose|--progress] [--db PATH] [--config FILE] COMMAND [OPTIONS]\n\n"
           "The offline help-desk client's command line. --yes or --no answers the questions a command\n"
           "asks; without them questions are asked on the terminal (No when there is none).\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) {
        const std::string name = c.name;
        // Pads each name to 13 columns so every summary starts at column 15: 'attachments' has 11
        // letters and gets 2 spaces, 'config' gets 7. A name of 13 letters or more gets a single
        // space, and its summary falls out of line.
        out << "  " << name << std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') << c.summary << '\n';
    }
    out << "\nOptions for every command:\n";
    // The global options go through PrintOption too, so they share the 24-column layout of a
    // command's own options.
    for (const OptionInfo& option : GlobalOptions()) PrintOption(out, option);
    out << "\n--json (sync, tickets, show, search, pending, lists, attachments --list) prints one JSON document\n"
           "on standard output (UTF-8, one line); messages and progress stay on standard error. Field names are\n"
           "the database's column names; every time is given twice, NAME in seconds since 1970 and NAME_iso in\n"
           "ISO 8601 (UTC).\n"
           "'dorvex help json' prints the JSON Schema of every document, installed as dorvex-json.schema.json\n"
           "beside json.md, which describes them.\n"
           "\n'dorvex help COMMAND' describes a command.\n"
           "Exit status: 0 success, 1 failure, 2 usage error, 3 a synchronisation whose changes the server\n"
           "rejected (they stay queued), 130 cancelled. A failure is one line on standard error:\n"
           "'dorvex COMMAND: cause. Next: what to do'.\n"
           "\nEnvironment: DORVEX_DB and DORVEX_CONFIG choose the database and the settings file (--db and\n"
           "--config win over them); http_proxy, https_proxy, ALL_PROXY and no_proxy choose a proxy as they\n"
           "do for curl; DORVEX_CA_BUNDLE names an extra certificate bundle for HTTPS servers.\n";
}

// Prints the usage line, the description, the command's own options when it has any, a fixed
// reminder of the global options, and then the examples under a singular or plural heading.
void PrintCommandHelp(std::ostream& out, const CommandInfo& command) {
    out << "Usage: dorvex " << command.usage << "\n\n" << command.description << '\n';
    if (!command.options.empty()) {
        out << "\nOptions:\n";
        for (const OptionInfo& option : command.options) PrintOption(out, option);
    }
    // This reminder is written by hand rather than read from GlobalOptions, so a global option
    // added there is not listed here until this text changes.
    out << "\nOptions for every command: --yes, --no, --quiet (-q), --verbose (-v), --progress, --db PATH,\n"
           "--config FILE, --help (-h), --version; '--' ends the options, so that a value may start with '-'.\n";
    // The heading is 'Examples' when the text holds a line break, that is, more than one example.
    // 'dorvex lists\ndorvex lists --json' gives 'Examples:', while the single delete example gives
    // 'Example:'.
    out << "\nExample" << (std::string_view(command.examples).find('\n') != std::string_view::npos ? "s" : "")
        << ":\n";
    std::string_view examples = command.examples;
    // Prints each example line indented by two spaces. For the last line end is npos, so substr
    // takes the rest and the break stops the loop. A trailing line break instead empties the view
    // and ends the loop without a blank line. An empty examples text prints the heading alone.
    while (!examples.empty()) {
        const std::size_t end = examples.find('\n');
        out << "  " << examples.substr(0, end) << '\n';
        if (end == std::string_view::npos) break;
        examples.remove_prefix(end + 1);
    }
}

}  // namespace dvx::cli
