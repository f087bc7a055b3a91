#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EndToEndFixture.h"

// The completion scripts, each run by its own shell without a terminal, over a profile with a
// downloaded desk: what each offers for a line.
namespace dvx::integration {
namespace {

namespace fs = std::filesystem;

const std::string kCompletions = std::string(DVX_SOURCE_DIR) + "/src/cli/completions/";

// bash: the completion function called as bash calls it; one offered word a line.
const char* const kBash = R"(cd "$1" && shift && source "$0" &&
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
_dorvex; printf '%s\n' "${COMPREPLY[@]}")";

// zsh: the function with stand-ins for the completion system's builtins, which print what they
// would offer (filtering by what was typed is the system's, not the script's).
const char* const kZsh = R"(cd "$1" && shift
compadd() { while [[ $1 == -* && $1 != -- ]]; do shift; done; [[ $1 == -- ]] && shift; print -rl -- "$@"; }
_files() { print -r -- '(files)'; }
_message() { :; }
_describe() { local -a list; list=("${(@P)4}"); print -rl -- "${list[@]%%:*}"; }
words=("$@"); CURRENT=$#words; PREFIX=$words[CURRENT]; source "$0")";

// fish: its own completion engine on the line; "word<TAB>description" a line.
const char* const kFish = R"(cd $argv[1]; and source $argv[2]; and complete -C $argv[3])";

enum class Shell { Bash, Zsh, Fish };

struct Case {
    const char* name;
    std::vector<std::string> words;  // the last one is being typed
    // What each shell offers among others; "" offers nothing at all; "TICKET" a downloaded ticket.
    const char* bash;
    const char* zsh;
    const char* fish;
};

class CompletionTest : public EndToEndTest {
protected:
    std::string Program(Shell shell) const {
        const char* program = shell == Shell::Bash ? "/bin/bash" : shell == Shell::Zsh ? "/usr/bin/zsh" : "/usr/bin/fish";
        return fs::exists(program) ? program : std::string();
    }

    std::vector<std::string> Offered(Shell shell, const std::vector<std::string>& words) {
        std::vector<std::string> arguments;
        const std::string here = profile.Root().string();
        if (shell == Shell::Fish) {
            std::string line;
            for (const std::string& w : words) {
                line += (line.empty() ? "" : " ") + (w.find(' ') != std::string::npos ? "'" + w + "'" : w);
            }
            arguments = {Program(shell), "-c", kFish, here, kCompletions + "dorvex.fish", line};
        } else {
            arguments = {Program(shell), shell == Shell::Bash ? "--norc" : "-f", "-c", shell == Shell::Bash ? kBash : kZsh,
                         kCompletions + (shell == Shell::Bash ? "dorvex.bash" : "_dorvex"), here};
            arguments.insert(arguments.end(), words.begin(), words.end());
        }
        // dorvex from the build on the PATH, reading the profile's data.
        std::vector<std::string> environment;
        for (const std::string& entry : profile.Environment()) {
            if (entry.rfind("PATH=", 0) != 0) environment.push_back(entry);
        }
        environment.push_back("PATH=" + fs::path(DORVEX_PATH).parent_path().string() + ":/usr/bin:/bin");
        ChildProcess child(arguments, environment, profile.Root() / "work");
        EXPECT_EQ(child.Wait(std::chrono::seconds(30)), std::optional<int>(0)) << child.Err();
        return FirstColumn(child.Out());
    }
};

TEST_F(CompletionTest, EachShellOffersCommandsOptionsFilesIdsAndNames) {
    StartServer();
    FirstSync();
    const std::string ticket = AnyTicket();
    std::ofstream(profile.Root() / "my notes.txt") << "a file with a blank in its name\n";
    const Case cases[] = {
        {"command", {"dorvex", "tick"}, "tickets", "tickets", "tickets"},
        {"option", {"dorvex", "tickets", "--js"}, "--json", "--json", "--json"},
        {"ticket", {"dorvex", "show", ""}, "TICKET", "TICKET", "TICKET"},
        {"file with a blank", {"dorvex", "reply", "X", "--text-file", "my"}, "my notes.txt", "(files)", "my notes.txt"},
        {"staff name", {"dorvex", "bill", "X", "--worker", "Pri"}, "Priya\\ Raman", "Priya Raman", "Priya Raman"},
        {"owner", {"dorvex", "set", "X", "owner", ""}, "unassigned", "unassigned", "unassigned"},
        {"status name", {"dorvex", "set", "X", "status", ""}, "Closed", "Closed", "Closed"},
        {"property", {"dorvex", "set", "X", ""}, "priority", "priority", "priority"},
        {"another database", {"dorvex", "--db", "/no/such.db", "show", ""}, "", "", ""},
    };
    for (const Shell shell : {Shell::Bash, Shell::Zsh, Shell::Fish}) {
        if (Program(shell).empty()) {
            ADD_FAILURE() << "a shell is missing; scripts/common.sh installs zsh and fish";
            continue;
        }
        for (const Case& c : cases) {
            const char* expected = shell == Shell::Bash ? c.bash : shell == Shell::Zsh ? c.zsh : c.fish;
            SCOPED_TRACE(std::string(shell == Shell::Bash ? "bash: " : shell == Shell::Zsh ? "zsh: " : "fish: ") + c.name);
            std::vector<std::string> offered = Offered(shell, c.words);
            offered.erase(std::remove(offered.begin(), offered.end(), std::string()), offered.end());
            if (!*expected) {
                EXPECT_TRUE(offered.empty()) << offered.front();
                continue;
            }
            const std::string wanted = std::string(expected) == "TICKET" ? ticket : expected;
            EXPECT_NE(std::find(offered.begin(), offered.end(), wanted), offered.end())
                << wanted << " among " << offered.size() << " offered";
        }
    }
}

}  // namespace
}  // namespace dvx::integration
