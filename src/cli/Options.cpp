/*
 * Turns command-line words into options and positional words for the commands, and splits the
 * whole command line at the command's name. SplitCommandLine reads only global options, up to the
 * first word that is not one; the command's own words are later given to an Options object. Its
 * constructor sorts them against the command's tables, stores values by long name and queues the
 * rest as positionals. A command then reads flags and values, takes positionals in order and calls
 * Finish last so that leftover words are refused. Unknown option names get a suggestion from
 * DidYouMean, which uses an edit distance that counts a swap of two letters as one edit.
 */
#include "cli/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace dvx::cli {
namespace {

// Searched by Find under either name; an entry with a value name takes its value after '=' or as
// the next word.
const OptionInfo kGlobalOptions[] = {
    {"--yes", nullptr, nullptr, "answer Yes to the questions a command asks (never to overwriting a database)"},
    {"--no", nullptr, nullptr, "answer No to every question"},
    {"--quiet", "-q", nullptr, "print nothing but errors"},
    {"--verbose", "-v", nullptr, "also print the messages the window shows in boxes"},
    {"--progress", nullptr, nullptr, "show the synchronisation's progress even when standard error is no terminal"},
    {"--db", nullptr, "PATH", "use this database for this run (over DORVEX_DB and the db setting)"},
    {"--config", nullptr, "FILE", "use this settings file for this run (over DORVEX_CONFIG)"},
    {"--help", "-h", nullptr, "describe the command"},
    {"--version", nullptr, nullptr, "print the version"},
};

// "-5", "-" and "- Unassigned -" (no option's name has a blank) are values; "-x" and "--x" are options.
bool LooksLikeOption(const std::string& word) {
    // A lone "-", or any word not starting with '-', is a value.
    if (word.size() < 2 || word[0] != '-') return false;
    // Only the part before any '=' is checked for a blank, so "--text=a b" is still an option.
    if (word.substr(0, word.find('=')).find(' ') != std::string::npos) return false;
    // "--" passes this test because its second character is '-', so callers see it as an option
    // and handle it as the end of the options.
    return !std::isdigit(static_cast<unsigned char>(word[1]));
}

// A null shortName is skipped rather than compared; the result is null when neither table entry
// matches.
const OptionInfo* Find(std::span<const OptionInfo> options, const std::string& name) {
    for (const OptionInfo& known : options) {
        if (name == known.name || (known.shortName && name == known.shortName)) return &known;
    }
    return nullptr;
}

// Letters to add, drop, change or swap to turn one word into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] holds the distance between the first i letters of a and the first j letters of b;
    // the first row and column count pure additions or drops.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbouring letters swapped count as one edit: "ab" against "ba" gives 1, not
            // the 2 that two changes would give.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Long names only, options first and then more, which is the order DidYouMean searches them in.
std::vector<std::string> NamesOf(std::span<const OptionInfo> options, std::span<const OptionInfo> more) {
    std::vector<std::string> names;
    for (std::span<const OptionInfo> list : {options, more}) {
        for (const OptionInfo& o : list) names.emplace_back(o.name);
    }
    return names;
}

}  // namespace

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known) {
    // best stays empty when known is empty, and then nothing is suggested; an exact match ends
    // with distance 0, which also suggests nothing.
    std::string best;
    std::size_t bestDistance = std::string::npos;
    // A prefix of more than two letters counts as distance 1: "--verb" against "--verbose" gives
    // 1, which is within 9/3 = 3, so "--verbose" is suggested.
    for (const std::string& word : known) {
        // An abbreviation is meant as the word it starts.
        const std::size_t distance =
            word != typed && word.rfind(typed, 0) == 0 && typed.size() > 2 ? 1 : EditDistance(typed, word);
        // Strictly less, so on a tie the word listed first is kept.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = word;
        }
    }
    // Within a third of the word: "tickts" is meant as "tickets", "show" is not meant as "sync".
    if (best.empty() || bestDistance == 0 || bestDistance > std::max<std::size_t>(1, best.size() / 3)) return {};
    return "; did you mean '" + best + "'?";
}

std::span<const OptionInfo> GlobalOptions() { return kGlobalOptions; }

// Each word is a positional, the end marker or an option looked up in options and then in more;
// the first bad word throws a UsageError and ends the parse.
Options::Options(const std::vector<std::string>& words, std::span<const OptionInfo> options,
                 std::span<const OptionInfo> more) {
    auto lookup = [&](const std::string& name) {
        const OptionInfo* known = Find(options, name);
        return known ? known : Find(more, name);
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // After "--" every word, even "-x", is positional.
        if (optionsEnded || !LooksLikeOption(word)) {
            positionals_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Only a long option can carry "=value"; "-q=1" is looked up whole and is therefore
        // unknown.
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const OptionInfo* known = lookup(name);
        if (!known) throw UsageError("unknown option '" + name + "'" + DidYouMean(name, NamesOf(options, more)));
        // Keyed by the long name even when the short one was typed, so Flag("--quiet") also sees
        // "-q".
        std::vector<std::string>& values = given_[known->name];
        if (!known->value) {
            if (equals != std::string::npos) throw UsageError(std::string(known->name) + " takes no value");
            // A flag adds one empty value each time it is given, so repeats are allowed and Flag
            // tests only presence.
            values.emplace_back();
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else {
            if (i + 1 >= words.size()) throw UsageError(std::string(known->name) + " needs a value");
            // The next word is taken whatever it looks like, and the loop skips past it.
            value = words[++i];
        }
        // The map entry is shared with earlier occurrences, so a second "--db" finds one value
        // already stored.
        if (!values.empty()) throw UsageError(std::string(known->name) + " given twice");
        values.push_back(std::move(value));
    }
}

// A given flag stores an empty string, so Value on a flag returns "" rather than nullopt.
std::optional<std::string> Options::Value(const std::string& name) const {
    const auto it = given_.find(name);
    if (it == given_.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

// from_chars accepts a leading minus but no plus sign or blanks, ptr != end refuses trailing text
// such as "12x", and an out-of-range number sets ec. Example: ParseNumber("90", "billing id", 1,
// 50) throws "billing id must be a whole number from 1 to 50, not '90'".
std::int64_t Options::ParseNumber(const std::string& text, const std::string& what, std::int64_t min,
                                  std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw UsageError(what + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + text + "'");
    }
    return value;
}

std::optional<std::int64_t> Options::Number(const std::string& name, std::int64_t min, std::int64_t max) const {
    const auto text = Value(name);
    if (!text) return std::nullopt;
    // The option's own name becomes the subject of the message.
    return ParseNumber(*text, name, min, max);
}

// Each call moves the cursor on by one word; once it is past the end, every call returns nullopt.
std::optional<std::string> Options::NextPositional() {
    if (next_ >= positionals_.size()) return std::nullopt;
    return positionals_[next_++];
}

std::string Options::Positional(const std::string& what) {
    auto word = NextPositional();
    if (!word) throw UsageError("missing " + what);
    return *word;
}

// Call this after all Positional reads; the message names the first word that was not taken.
void Options::Finish() const {
    if (next_ < positionals_.size()) throw UsageError("unexpected argument '" + positionals_[next_] + "'");
}

// Reads words until the first one that is not an option; that word is the command, and everything
// after it is kept unparsed in words.
CommandLine SplitCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (!LooksLikeOption(word)) break;
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const OptionInfo* known = Find(kGlobalOptions, word.substr(0, equals));
        // Tested after the lookup but before the unknown check, because "--" is in no table.
        if (word == "--") {
            // "dorvex -- sync": the options end, the command follows.
            ++i;
            break;
        }
        // The whole word, including any "=value", is named in the message and used for the
        // suggestion.
        if (!known) throw UsageError("unknown option '" + word + "'" + DidYouMean(word, NamesOf(kGlobalOptions, {})));
        line.before.push_back(word);
        // A value given with '=' stays in the same word; otherwise the next word is copied as
        // well, so before keeps each option and its value together and in order.
        if (known->value && equals == std::string::npos) {
            if (i + 1 >= arguments.size()) throw UsageError(std::string(known->name) + " needs a value");
            line.before.push_back(arguments[++i]);
        }
    }
    // When only options were given, command and words stay empty.
    if (i < arguments.size()) {
        line.command = arguments[i];
        line.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
    }
    return line;
}

// Expects options parsed with the global table, since it asks for long names such as "--yes";
// answer stays unset when neither "--yes" nor "--no" was given.
GlobalChoices ReadGlobalChoices(const Options& options) {
    GlobalChoices choices;
    const bool yes = options.Flag("--yes"), no = options.Flag("--no");
    if (yes && no) throw UsageError("--yes and --no cannot be given together");
    if (yes) choices.answer = true;
    if (no) choices.answer = false;
    choices.help = options.Flag("--help");
    choices.version = options.Flag("--version");
    choices.quiet = options.Flag("--quiet");
    choices.verbose = options.Flag("--verbose");
    choices.database = options.Value("--db");
    choices.config = options.Value("--config");
    choices.progress = options.Flag("--progress");
    // Checked after all the reads, so each conflicting pair gets its own message.
    if (choices.quiet && choices.verbose) throw UsageError("--quiet and --verbose cannot be given together");
    if (choices.quiet && choices.progress) throw UsageError("--quiet and --progress cannot be given together");
    return choices;
}

}  // namespace dvx::cli
