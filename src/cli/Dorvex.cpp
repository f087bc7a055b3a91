#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/Exception.h"

#ifndef DVX_VERSION
#define DVX_VERSION "unknown"
#endif

namespace dvx::cli {

const char* Version() { return DVX_VERSION; }

int RunDorvex(const std::vector<std::string>& arguments, Terminal& terminal) {
    const CommandInfo* command = nullptr;
    Options options;
    GlobalChoices global;
    try {
        const CommandLine line = SplitCommandLine(arguments);
        if (!line.command.empty()) {
            command = FindCommand(line.command);
            if (!command) {
                terminal.Message("dorvex: unknown command '" + line.command + "' (see dorvex --help)");
                return kExitUsage;
            }
        }
        std::vector<std::string> words = line.before;
        words.insert(words.end(), line.words.begin(), line.words.end());
        options = command ? Options(words, command->options, GlobalOptions()) : Options(words, GlobalOptions());
        global = ReadGlobalChoices(options);
    } catch (const UsageError& e) {
        terminal.Message(std::string(command ? "dorvex " : "dorvex") + (command ? command->name : "") + ": " +
                         e.what());
        if (command) terminal.Message(std::string("Usage: dorvex ") + command->usage);
        return kExitUsage;
    }
    if (global.version) {
        terminal.Out() << "dorvex " << Version() << '\n';
        return kExitOk;
    }
    if (!command) {
        if (!global.help) {
            terminal.Message("dorvex: missing command (see dorvex --help)");
            return kExitUsage;
        }
        PrintOverview(terminal.Out());
        return kExitOk;
    }
    if (global.help) {
        PrintCommandHelp(terminal.Out(), *command);
        return kExitOk;
    }
    terminal.SetQuiet(global.quiet);
    TerminalHost host(terminal, global.answer);
    Context context{terminal, host, global.answer, global.progress};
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
