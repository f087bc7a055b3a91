// The command line's option parser: the split at the command's name, the global options and a
// command's own. Only a usage error may come out, and what is accepted keeps its promises (a
// flag or value reported was given). Input: the words, each ended by a zero byte.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/Options.h"

namespace {

using dvx::cli::OptionInfo;
using dvx::cli::Options;

// Options of the kinds the commands use: flags, texts and a bounded number.
constexpr OptionInfo kOptions[] = {
    {"--text", nullptr, "TEXT", ""},       {"--text-file", nullptr, "FILE", ""}, {"--json", nullptr, nullptr, ""},
    {"--sort", nullptr, "0-7", ""},         {"--user", nullptr, nullptr, ""},     {"--worked", nullptr, "MINUTES", ""},
    {"--department", nullptr, "ID", ""},
};

bool Contains(const std::vector<std::string>& words, const std::string& word) {
    for (const auto& w : words) {
        if (w == word) return true;
    }
    return false;
}

// A value is one of the words, or the text after "NAME=" in one of them.
bool IsGivenValue(const std::vector<std::string>& words, const std::string& name, const std::string& value) {
    return Contains(words, value) || Contains(words, name + "=" + value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dvx::fuzz::Input input(data, size);
    std::vector<std::string> arguments;
    while (!input.Empty() && arguments.size() < 64) arguments.emplace_back(input.Until('\0'));

    try {
        const dvx::cli::CommandLine line = dvx::cli::SplitCommandLine(arguments);
        DVX_FUZZ_CHECK(line.before.size() + line.words.size() <= arguments.size());
        std::vector<std::string> words = line.before;
        words.insert(words.end(), line.words.begin(), line.words.end());
        Options options(words, kOptions, dvx::cli::GlobalOptions());
        const dvx::cli::GlobalChoices choices = dvx::cli::ReadGlobalChoices(options);
        if (choices.answer) DVX_FUZZ_CHECK(Contains(arguments, *choices.answer ? "--yes" : "--no"));
        for (const OptionInfo& option : kOptions) {
            if (!option.value) {
                if (options.Flag(option.name)) DVX_FUZZ_CHECK(Contains(words, option.name));
            } else if (std::string(option.name) != "--sort") {
                if (const auto value = options.Value(option.name)) DVX_FUZZ_CHECK(IsGivenValue(words, option.name, *value));
            }
        }
        if (const auto sort = options.Number("--sort", 0, 7)) DVX_FUZZ_CHECK(*sort >= 0 && *sort <= 7);
        while (const auto word = options.NextPositional()) DVX_FUZZ_CHECK(Contains(words, *word));
        options.Finish();
    } catch (const dvx::cli::UsageError&) {
    }
    return 0;
}
