#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dvx::cli {

// A command line that does not fit the command: exit status 2 with the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option a command understands.
struct OptionInfo {
    const char* name;       // "--text"
    const char* shortName;  // "-q", or null
    const char* value;      // what the value is called ("TEXT"); null for a flag
    const char* help;
};

// The words after a command's name, read against the options the command understands. An
// option that takes a value takes the next word whatever it looks like ("--text -h" is the text
// "-h"); "--" ends the options; a word such as "-5" is a value, never an option. A flag may be
// given twice; a value may not.
class Options {
public:
    Options() = default;
    Options(const std::vector<std::string>& words, std::span<const OptionInfo> options,
            std::span<const OptionInfo> more = {});

    bool Flag(const std::string& name) const { return given_.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    // A whole number within [min, max]; anything else is a usage error naming the range.
    std::optional<std::int64_t> Number(const std::string& name, std::int64_t min, std::int64_t max) const;
    // The next word that is not an option; a usage error naming `what` when there is none.
    std::string Positional(const std::string& what);
    std::optional<std::string> NextPositional();
    // Refuses words left over.
    void Finish() const;

    static std::int64_t ParseNumber(const std::string& text, const std::string& what, std::int64_t min,
                                    std::int64_t max);

private:
    std::map<std::string, std::vector<std::string>> given_;  // by long name; flags hold empty values
    std::vector<std::string> positionals_;
    std::size_t next_ = 0;
};

// "; did you mean 'WORD'?" for the known word a mistyped one was most likely meant to be, or
// nothing when none is close.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known);

// Options every command understands, before or after its name.
std::span<const OptionInfo> GlobalOptions();

// The command line split at the command's name: the global options before it, the name, and
// every word after it (read later against the command's own options).
struct CommandLine {
    std::vector<std::string> before;  // global options given before the name
    std::string command;
    std::vector<std::string> words;
};

CommandLine SplitCommandLine(const std::vector<std::string>& arguments);

// What the global options say, read from a command's parsed options.
struct GlobalChoices {
    std::optional<bool> answer;  // --yes / --no
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool verbose = false;
    bool progress = false;
    std::optional<std::string> database;  // --db
    std::optional<std::string> config;    // --config
};

GlobalChoices ReadGlobalChoices(const Options& options);

}  // namespace dvx::cli
