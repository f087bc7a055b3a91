#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dvx::cli {

// A command line that does not fit the command: exit status 2 with the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words after a command's name. Each accessor takes what it understands out of the list;
// Finish() refuses whatever is left.
class Options {
public:
    explicit Options(std::vector<std::string> words) : words_(std::move(words)) {}

    bool Flag(const std::string& name);
    std::optional<std::string> Value(const std::string& name);
    // A whole number within [min, max]; anything else is a usage error.
    std::optional<std::int64_t> Number(const std::string& name, std::int64_t min, std::int64_t max);
    // The next word that is not an option; a usage error naming `what` when there is none. Take
    // the options first: the value of an option not yet taken would pass for a positional word.
    std::string Positional(const std::string& what);
    void Finish() const;

    static std::int64_t ParseNumber(const std::string& text, const std::string& what, std::int64_t min,
                                    std::int64_t max);

private:
    std::vector<std::string> words_;
};

// The global part of a command line: the answer to questions and the command's name.
struct CommandLine {
    std::optional<bool> answer;  // --yes / --no, before or after the command's name
    bool help = false;           // --help or -h anywhere
    std::string command;
    std::vector<std::string> words;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace dvx::cli
