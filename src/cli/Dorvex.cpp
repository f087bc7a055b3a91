/*
 * RunDorvex reads the command line, finds the named command, reads the global options and exports
 * the --db and --config paths before anything else runs. --version and help are answered at once;
 * otherwise it builds a terminal host and context and passes the command to Run. Run turns each
 * kind of exception into one message line and an exit status. It also reports the problems the
 * host collected while the command went on ("unsaid"). The version, help and command paths all end
 * in CheckOutput, so a failed write to standard output becomes a failure status.
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Failure.h"
#include "core/Exception.h"

#ifndef DVX_VERSION
// The text --version prints when the build defines no version.
#define DVX_VERSION "unknown"
#endif

namespace dvx::cli {
namespace {

// One line for a failed command. A box the engine showed first is the cause; what came after it
// followed from it.
int Fail(Context& context, const char* command, const std::string& cause, const std::string& next,
         const std::vector<std::string>& unsaid) {
    // The cause and step given by the caller hold only when the host collected no box.
    std::string line = cause, step = next;
    // Only the first collected box is used; the boxes after it are dropped here as consequences of
    // it.
    if (!unsaid.empty()) line = CauseOfBox(unsaid.front());
    // An empty step is looked up from the final cause, so a box's cause also gets advice.
    if (step.empty()) step = NextStepFor(line);
    context.terminal.Message(std::string("dorvex ") + command + ": " + FailureText(line, step));
    return kExitFailure;
}

// Problems a command went on after (a file it could not save, a list it could not read whole):
// one line each.
void SayUnsaid(Context& context, const char* command) {
    for (const std::string& problem : context.host.TakeUnsaid()) {
        context.terminal.Message(ProblemLine(command, problem));
    }
}

int Run(const CommandInfo& command, Context& context, Options& options) {
    try {
        const int status = command.run(context, options);
        // A command that did not fail has its leftover problems printed one line each. A failed
        // command with problems shows the first one as its failure line. A failed command with
        // none prints nothing more here, since it said its own failure.
        if (status != kExitFailure) {
            SayUnsaid(context, command.name);
        } else if (const std::vector<std::string> unsaid = context.host.TakeUnsaid(); !unsaid.empty()) {
            Fail(context, command.name, "", "", unsaid);
        }
        return status;
    } catch (const UsageError& e) {
        context.terminal.Message(std::string("dorvex ") + command.name + ": " + e.what());
        context.terminal.Message(std::string("Usage: dorvex ") + command.usage);
        return kExitUsage;
    } catch (const CommandFailure& e) {
        // A CommandFailure carries its own next step; the other exceptions get one from
        // NextStepFor inside Fail.
        return Fail(context, command.name, e.what(), e.Next(), context.host.TakeUnsaid());
    } catch (const Exception& e) {
        // The engine's message is converted to UTF-8 before it becomes the cause.
        return Fail(context, command.name, ToUtf8(e.GetMessage()), "", context.host.TakeUnsaid());
    } catch (const std::exception& e) {
        return Fail(context, command.name, e.what(), "", context.host.TakeUnsaid());
    }
}

// --db and --config for this run: the engine reads them where it reads DORVEX_DB and
// DORVEX_CONFIG, and so does the synchronisation program this process hands a sync over to.
void ChooseFiles(const GlobalChoices& global) {
    // An absent option leaves the variable as it is, and an empty one is a usage error. A relative
    // path is made absolute against the current directory and normalised; "../x.db" in /home/a/w
    // becomes /home/a/x.db. setenv overwrites, so the option beats a variable already set.
    auto choose = [](const char* variable, const std::optional<std::string>& path, const char* option) {
        if (!path) return;
        if (path->empty()) throw UsageError(std::string(option) + " needs a path");
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(*path, error);
        if (error) throw UsageError(std::string(option) + ": cannot make '" + *path + "' a whole path");
        ::setenv(variable, whole.lexically_normal().c_str(), 1);
    };
    choose("DORVEX_DB", global.database, "--db");
    choose("DORVEX_CONFIG", global.config, "--config");
}

// Suggestions come from DidYouMean over the names of every command.
std::string UnknownCommandText(const std::string& typed) {
    std::vector<std::string> names;
    for (const CommandInfo& c : Commands()) names.emplace_back(c.name);
    return "unknown command '" + typed + "'" + DidYouMean(typed, names) + " (see dorvex --help)";
}

// Whatever a command printed must have reached standard output: a script reading a listing from
// a full disk must not take a cut one for whole.
int CheckOutput(Terminal& terminal, const std::string& who, int status) {
    // A flush that fails means earlier output may be cut. OutError gives the system error number,
    // and 0 leaves out the parenthesised reason.
    if (terminal.FlushOut()) return status;
    const int error = terminal.OutError();
    terminal.Message(who + ": " +
                     FailureText(std::string("standard output could not be written") +
                                     (error ? std::string(" (") + std::strerror(error) + ")" : std::string()),
                                 "make room where the output goes, or send it elsewhere"));
    return kExitFailure;
}

}  // namespace

const char* Version() { return DVX_VERSION; }

int RunDorvex(const std::vector<std::string>& arguments, Terminal& terminal) {
    const CommandInfo* command = nullptr;
    Options options;
    GlobalChoices global;
    try {
        const CommandLine line = SplitCommandLine(arguments);
        // With no command, only global options are accepted below.
        if (!line.command.empty()) {
            command = FindCommand(line.command);
            // An unknown command stops the run before its options are read, so it is reported even
            // when the options are wrong too.
            if (!command) throw UsageError(UnknownCommandText(line.command));
        }
        std::vector<std::string> words = line.before;
        // Words before and after the command are parsed together, so global options may stand on
        // either side.
        words.insert(words.end(), line.words.begin(), line.words.end());
        options = command ? Options(words, command->options, GlobalOptions()) : Options(words, GlobalOptions());
        global = ReadGlobalChoices(options);
        ChooseFiles(global);
    } catch (const UsageError& e) {
        // Without a command the message reads "dorvex: ..." and no usage line follows.
        terminal.Message(std::string(command ? "dorvex " : "dorvex") + (command ? command->name : "") + ": " +
                         e.what());
        if (command) terminal.Message(std::string("Usage: dorvex ") + command->usage);
        return kExitUsage;
    }
    const std::string who = std::string("dorvex") + (command ? std::string(" ") + command->name : std::string());
    // --version is answered before help and before the missing-command check.
    if (global.version) {
        terminal.Out() << "dorvex " << Version() << '\n';
        return CheckOutput(terminal, who, kExitOk);
    }
    if (!command) {
        if (!global.help) {
            terminal.Message("dorvex: missing command (see dorvex --help)");
            return kExitUsage;
        }
        PrintOverview(terminal.Out());
        return CheckOutput(terminal, who, kExitOk);
    }
    if (global.help) {
        PrintCommandHelp(terminal.Out(), *command);
        return CheckOutput(terminal, who, kExitOk);
    }
    // Quiet applies only when a command runs; version and help output ignore it.
    terminal.SetQuiet(global.quiet);
    TerminalHost host(terminal, global.answer, global.verbose);
    Context context{terminal, host, global.answer, global.progress};
    return CheckOutput(terminal, who, Run(*command, context, options));
}

}  // namespace dvx::cli
