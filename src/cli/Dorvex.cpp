#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/Exception.h"

namespace dvx::cli {
namespace {

struct CommandInfo {
    const char* name;
    int (*run)(Context&, Options&);
    const char* usage;
    const char* help;
};

const CommandInfo kCommands[] = {
    {"config", ConfigCommand, "config show | config set url|user|db|attpath|maxatt|postspp VALUE | config password",
     "Shows or changes the settings. 'config password' reads the password from the terminal without\n"
     "echo, or one line from standard input when it is not a terminal, and stores only its digest."},
    {"sync", SyncCommand, "sync [--json]",
     "Synchronises with the server: logs in, sends the queued changes, downloads the tickets and\n"
     "logs out. Progress goes to standard error. At the end the server's verdicts and the errors\n"
     "are printed; --json prints them as one JSON document on standard output.\n"
     "Ctrl-C cancels at the next check (exit status 130)."},
    {"tickets", TicketsCommand, "tickets [--all] [--department ID] [--status ID] [--sort 0-7] [--desc] [--json]",
     "Lists the downloaded tickets: display id, status, priority, owner, subject. Without options\n"
     "the stored view, tree selection and sort order are used, as in the ticket list.\n"
     "--all shows every view; sort keys: 0 creation date, 1 creator name, 2 department, 3 status,\n"
     "4 priority, 5 due date, 6 last activity, 7 last replier."},
    {"show", ShowCommand, "show DISPLAYID [--page N]",
     "Shows a ticket with its notes, billing entries and one page of its posts."},
    {"pending", PendingCommand, "pending [--json]", "Lists the changes waiting for the next synchronisation."},
    {"reply", ReplyCommand, "reply DISPLAYID (--text T | --text-file F) [--attach FILE] [--sketch PNG]",
     "Queues a reply, optionally with a file and a handwritten sketch (a PNG file). It replaces any\n"
     "reply already queued for the ticket."},
    {"note", NoteCommand, "note DISPLAYID --text T [--user]",
     "Queues a ticket note, or a user note with --user. It replaces any note already queued."},
    {"forward", ForwardCommand, "forward DISPLAYID --to ADDRESSES --text T [--quote]",
     "Queues a forward of the ticket; --quote includes its replies."},
    {"set", SetCommand, "set DISPLAYID owner|department|status|priority ID",
     "Changes a property of the ticket now and queues the change (owner 0 means unassigned)."},
    {"bill", BillCommand, "bill DISPLAYID --worked MIN [--billable MIN] [--notes T] [--worker ID]",
     "Queues a billing entry. Billable time defaults to the time worked; the worker to yourself."},
    {"delete", DeleteCommand, "delete DISPLAYID [--undo]", "Marks the ticket for deletion, or removes the mark with --undo."},
    {"attachments", AttachmentsCommand, "attachments DISPLAYID [--off]",
     "Asks for the ticket's attachments at the next synchronisation, or no longer with --off."},
};

const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

void PrintOverview(std::ostream& out) {
    out << "Usage: dorvex [--yes|--no] COMMAND [OPTIONS]\n\n"
           "The offline help-desk client's command line. --yes or --no answers every question;\n"
           "without them questions are asked on the terminal (No when there is none).\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) out << "  dorvex " << c.usage << '\n';
    out << "\n'dorvex COMMAND --help' describes a command.\n"
           "Exit status: 0 success, 1 failure, 2 usage error, 130 cancelled.\n";
}

}  // namespace

int RunDorvex(const std::vector<std::string>& arguments, Terminal& terminal) {
    CommandLine line;
    try {
        line = ParseCommandLine(arguments);
    } catch (const UsageError& e) {
        terminal.Message(std::string("dorvex: ") + e.what());
        return kExitUsage;
    }
    if (line.command.empty()) {
        if (!line.help) {
            terminal.Message("dorvex: missing command (see dorvex --help)");
            return kExitUsage;
        }
        PrintOverview(terminal.Out());
        return kExitOk;
    }
    const CommandInfo* command = FindCommand(line.command);
    if (!command) {
        terminal.Message("dorvex: unknown command '" + line.command + "' (see dorvex --help)");
        return kExitUsage;
    }
    if (line.help) {
        terminal.Out() << "Usage: dorvex " << command->usage << "\n\n" << command->help << '\n';
        return kExitOk;
    }
    TerminalHost host(terminal, line.answer);
    Context context{terminal, host, line.answer};
    Options options(line.words);
    try {
        return command->run(context, options);
    } catch (const UsageError& e) {
        terminal.Message(std::string("dorvex ") + command->name + ": " + e.what());
        terminal.Message(std::string("Usage: dorvex ") + command->usage);
        return kExitUsage;
    } catch (const CommandFailure& e) {
        terminal.Message(std::string("dorvex ") + command->name + ": " + e.what());
        return kExitFailure;
    } catch (const Exception& e) {
        terminal.Message(std::string("dorvex ") + command->name + ": " + ToUtf8(e.GetMessage()));
        return kExitFailure;
    } catch (const std::exception& e) {
        terminal.Message(std::string("dorvex ") + command->name + ": " + e.what());
        return kExitFailure;
    }
}

}  // namespace dvx::cli
