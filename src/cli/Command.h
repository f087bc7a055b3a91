#pragma once
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Terminal.h"
#include "cli/TerminalHost.h"

namespace dvx::cli {

// 3: the synchronisation completed, but the server rejected changes; they stay queued and the
// error list says which. Files that could not be saved are listed too, but alone they leave 0.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitRejected = 3, kExitCanceled = 130 };

// A command that could not do its work: exit status 1 with one line on standard error, the
// cause and what to do next. When the engine showed a box first, the box's text is the cause.
class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& cause, std::string next = {})
        : std::runtime_error(cause), next_(std::move(next)) {}
    const std::string& Next() const { return next_; }

private:
    std::string next_;
};

struct Context {
    Terminal& terminal;
    TerminalHost& host;
    std::optional<bool> answer;
    bool progress = false;  // --progress
};

// The commands; each takes the words after its name and returns the exit status.
int ConfigCommand(Context& context, Options& options);
int SyncCommand(Context& context, Options& options);
int TicketsCommand(Context& context, Options& options);
int ShowCommand(Context& context, Options& options);
int SearchCommand(Context& context, Options& options);
int PendingCommand(Context& context, Options& options);
int ListsCommand(Context& context, Options& options);
int ReplyCommand(Context& context, Options& options);
int NoteCommand(Context& context, Options& options);
int ForwardCommand(Context& context, Options& options);
int SetCommand(Context& context, Options& options);
int BillCommand(Context& context, Options& options);
int DeleteCommand(Context& context, Options& options);
int AttachmentsCommand(Context& context, Options& options);
// `attachments ID --list [--json]`: the ticket's downloaded files with their paths.
int ListAttachments(Context& context, const std::string& displayId, bool json);

struct CommandInfo {
    const char* name;
    int (*run)(Context&, Options&);
    const char* usage;        // after "dorvex "
    const char* summary;      // one line
    const char* description;  // what it does, wrapped
    std::span<const OptionInfo> options;
    const char* examples;     // lines of shell
};

// Every command, in the order the overview lists them.
std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(const std::string& name);

// The help texts.
void PrintOverview(std::ostream& out);
void PrintCommandHelp(std::ostream& out, const CommandInfo& command);
// What the JSON output of each command holds.
void PrintJsonHelp(std::ostream& out);

// The version this program was built as.
const char* Version();

// Runs dorvex with the arguments after the program's name.
int RunDorvex(const std::vector<std::string>& arguments, Terminal& terminal);

}  // namespace dvx::cli
