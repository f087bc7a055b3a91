#include "cli/Options.h"

#include <algorithm>
#include <charconv>

namespace dvx::cli {
namespace {

bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-' && word != "-"; }

}  // namespace

bool Options::Flag(const std::string& name) {
    auto it = std::find(words_.begin(), words_.end(), name);
    if (it == words_.end()) return false;
    words_.erase(it);
    if (std::find(words_.begin(), words_.end(), name) != words_.end()) throw UsageError(name + " given twice");
    return true;
}

std::optional<std::string> Options::Value(const std::string& name) {
    std::optional<std::string> found;
    for (std::size_t i = 0; i < words_.size();) {
        const std::string& word = words_[i];
        if (word == name) {
            if (i + 1 >= words_.size()) throw UsageError(name + " needs a value");
            if (found) throw UsageError(name + " given twice");
            found = words_[i + 1];
            words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i), words_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (word.rfind(name + "=", 0) == 0) {
            if (found) throw UsageError(name + " given twice");
            found = word.substr(name.size() + 1);
            words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return found;
}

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

std::optional<std::int64_t> Options::Number(const std::string& name, std::int64_t min, std::int64_t max) {
    const auto text = Value(name);
    if (!text) return std::nullopt;
    return ParseNumber(*text, name, min, max);
}

std::string Options::Positional(const std::string& what) {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (words_[i] == "--") {
            if (i + 1 >= words_.size()) break;
            std::string word = words_[i + 1];
            words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return word;
        }
        if (!IsOption(words_[i])) {
            std::string word = words_[i];
            words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i));
            return word;
        }
    }
    throw UsageError("missing " + what);
}

void Options::Finish() const {
    for (const std::string& word : words_) {
        if (word == "--") continue;
        throw UsageError((IsOption(word) ? "unknown option '" : "unexpected argument '") + word + "'");
    }
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool sawYes = false, sawNo = false;
    for (const std::string& word : arguments) {
        if (word == "--yes") {
            sawYes = true;
        } else if (word == "--no") {
            sawNo = true;
        } else if (word == "--help" || word == "-h") {
            line.help = true;
        } else if (line.command.empty() && !IsOption(word)) {
            line.command = word;
        } else if (line.command.empty()) {
            throw UsageError("unknown option '" + word + "'");
        } else {
            line.words.push_back(word);
        }
    }
    if (sawYes && sawNo) throw UsageError("--yes and --no cannot be given together");
    if (sawYes) line.answer = true;
    if (sawNo) line.answer = false;
    return line;
}

}  // namespace dvx::cli
