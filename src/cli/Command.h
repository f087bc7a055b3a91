#pragma once
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/Options.h"
#include "cli/Terminal.h"
#include "cli/TerminalHost.h"

namespace dvx::cli {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitCanceled = 130 };

// A command that could not do its work: exit status 1 with the message on standard error.
// Boxes the engine already showed say why; the message then only sums up.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Context {
    Terminal& terminal;
    TerminalHost& host;
    std::optional<bool> answer;
};

// The commands; each takes the words after its name and returns the exit status.
int ConfigCommand(Context& context, Options& options);
int SyncCommand(Context& context, Options& options);
int TicketsCommand(Context& context, Options& options);
int ShowCommand(Context& context, Options& options);
int PendingCommand(Context& context, Options& options);
int ReplyCommand(Context& context, Options& options);
int NoteCommand(Context& context, Options& options);
int ForwardCommand(Context& context, Options& options);
int SetCommand(Context& context, Options& options);
int BillCommand(Context& context, Options& options);
int DeleteCommand(Context& context, Options& options);
int AttachmentsCommand(Context& context, Options& options);

// Runs dorvex with the arguments after the program's name.
int RunDorvex(const std::vector<std::string>& arguments, Terminal& terminal);

}  // namespace dvx::cli
