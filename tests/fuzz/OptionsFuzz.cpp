// The command line's option parser: the global part, then each command's own options taken in
// the order the commands take them. Only a usage error may come out, and what is accepted keeps
// its promises. Input: the words, each ended by a zero byte.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/Options.h"

namespace {

using dvx::cli::Options;

// One accessor call as a command makes it.
struct Step {
    enum Kind { Flag, Value, Number, Positional } kind;
    const char* name;
    std::int64_t min = 0;
    std::int64_t max = 0;
};

struct CommandSteps {
    const char* command;
    std::vector<Step> steps;
};

constexpr std::int64_t kMax32 = INT32_MAX;

const std::vector<CommandSteps>& Commands() {
    static const std::vector<CommandSteps> commands = {
        {"config", {{Step::Positional, "action"}, {Step::Positional, "setting name"}, {Step::Positional, "value"}}},
        {"sync", {{Step::Flag, "--json"}}},
        {"pending", {{Step::Flag, "--json"}}},
        {"tickets",
         {{Step::Flag, "--all"},
          {Step::Number, "--department", -1, kMax32},
          {Step::Number, "--status", -1, kMax32},
          {Step::Number, "--sort", 0, 7},
          {Step::Flag, "--desc"},
          {Step::Flag, "--json"}}},
        {"show", {{Step::Number, "--page", 1, kMax32}, {Step::Positional, "ticket id"}}},
        {"reply",
         {{Step::Value, "--text"},
          {Step::Value, "--text-file"},
          {Step::Value, "--attach"},
          {Step::Value, "--sketch"},
          {Step::Positional, "ticket id"}}},
        {"note", {{Step::Value, "--text"}, {Step::Flag, "--user"}, {Step::Positional, "ticket id"}}},
        {"forward",
         {{Step::Value, "--to"}, {Step::Value, "--text"}, {Step::Flag, "--quote"}, {Step::Positional, "ticket id"}}},
        {"set", {{Step::Positional, "ticket id"}, {Step::Positional, "property"}, {Step::Positional, "new id"}}},
        {"bill",
         {{Step::Number, "--worked", 0, kMax32},
          {Step::Number, "--billable", 0, kMax32},
          {Step::Value, "--notes"},
          {Step::Number, "--worker", 0, kMax32},
          {Step::Positional, "ticket id"}}},
        {"delete", {{Step::Flag, "--undo"}, {Step::Positional, "ticket id"}}},
        {"attachments", {{Step::Flag, "--off"}, {Step::Positional, "ticket id"}}},
    };
    return commands;
}

bool Contains(const std::vector<std::string>& words, const std::string& word) {
    for (const auto& w : words) {
        if (w == word) return true;
    }
    return false;
}

void RunSteps(const std::vector<Step>& steps, const std::vector<std::string>& words) {
    Options options(words);
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Flag:
                if (options.Flag(step.name)) DVX_FUZZ_CHECK(Contains(words, step.name));
                break;
            case Step::Value:
                (void)options.Value(step.name);
                break;
            case Step::Number:
                if (const auto n = options.Number(step.name, step.min, step.max)) {
                    DVX_FUZZ_CHECK(*n >= step.min && *n <= step.max);
                }
                break;
            case Step::Positional: {
                const std::string word = options.Positional(step.name);
                DVX_FUZZ_CHECK(Contains(words, word));
                break;
            }
        }
    }
    options.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dvx::fuzz::Input input(data, size);
    std::vector<std::string> arguments;
    while (!input.Empty() && arguments.size() < 64) arguments.emplace_back(input.Until('\0'));

    dvx::cli::CommandLine line;
    try {
        line = dvx::cli::ParseCommandLine(arguments);
    } catch (const dvx::cli::UsageError&) {
        return 0;
    }
    DVX_FUZZ_CHECK(line.words.size() <= arguments.size());
    if (line.answer) DVX_FUZZ_CHECK(Contains(arguments, *line.answer ? "--yes" : "--no"));
    for (const CommandSteps& command : Commands()) {
        if (line.command != command.command) continue;
        try {
            RunSteps(command.steps, line.words);
        } catch (const dvx::cli::UsageError&) {
        }
    }
    return 0;
}
