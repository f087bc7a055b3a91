/*
 * Keeps the hand-written documentation in step with the program's command table. The man page, the
 * bash, zsh and fish completion scripts and each command's help must name every command and option
 * defined, and each help must show an example. The JSON help is parsed as a schema and must hold a
 * definition for each listed command. The schema checker is itself tested against documents that
 * fit and documents that do not, since other command-line tests rely on what it reports.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "JsonSchemaCheck.h"
#include "cli/Command.h"

namespace dvx::cli {
namespace {

// Reads a whole file from the directory DVX_SOURCE_DIR names, in binary so no bytes are
// translated. A missing file fails the test and yields empty text, so every search in it fails as
// well.
std::string ReadSource(const std::string& path) {
    std::ifstream in(std::string(DVX_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The man page writes a hyphen as "\-".
std::string ManForm(const std::string& text) {
    // E.g. "--json" becomes "\-\-json", which is the form the man page source holds.
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The man page, the completion script and the help are written by hand: none may miss a command
// or an option the program has.
TEST(Documentation, ManPageCompletionAndHelpNameEveryCommandAndOption) {
    const std::string man = ReadSource("docs/dorvex.1");
    const std::string completion = ReadSource("src/cli/completions/dorvex.bash");
    // The bash script lists its commands in one quoted string; 16 is the length of `local
    // commands="`, and the text is taken up to the next quote.
    const std::size_t listed = completion.find("local commands=\"");
    ASSERT_NE(listed, std::string::npos);
    // Spaces are added at both ends so that " name " matches whole names only, never a name inside
    // a longer one.
    const std::string commands =
        " " + completion.substr(listed + 16, completion.find('"', listed + 16) - listed - 16) + " ";
    for (const CommandInfo& command : Commands()) {
        SCOPED_TRACE(command.name);
        // A command counts as present in the man page when ".B name" appears.
        EXPECT_NE(man.find(std::string(".B ") + command.name), std::string::npos);
        EXPECT_NE(commands.find(std::string(" ") + command.name + " "), std::string::npos) << commands;
        std::ostringstream help;
        PrintCommandHelp(help, command);
        EXPECT_NE(help.str().find("Example"), std::string::npos);
        for (const OptionInfo& option : command.options) {
            EXPECT_NE(man.find(ManForm(option.name)), std::string::npos) << option.name;
            EXPECT_NE(completion.find(option.name), std::string::npos) << option.name;
            EXPECT_NE(help.str().find(option.name), std::string::npos) << option.name;
        }
    }
    // Global options are checked in the man page and the bash script only, not in each command's
    // help or in the other two scripts.
    for (const OptionInfo& option : GlobalOptions()) {
        EXPECT_NE(man.find(ManForm(option.name)), std::string::npos) << option.name;
        EXPECT_NE(completion.find(option.name), std::string::npos) << option.name;
    }
    // zsh and fish as well.
    for (const char* file : {"src/cli/completions/_dorvex", "src/cli/completions/dorvex.fish"}) {
        const std::string other = ReadSource(file);
        for (const CommandInfo& command : Commands()) {
            EXPECT_NE(other.find(command.name), std::string::npos) << file << ": " << command.name;
            for (const OptionInfo& option : command.options) {
                // fish names "--json" as "-l json".
                const std::string name = option.name;
                // substr(2) drops the two leading dashes, so "--json" is also found as "-l json".
                EXPECT_TRUE(other.find(name) != std::string::npos || other.find("-l " + name.substr(2)) != std::string::npos)
                    << file << ": " << name;
            }
        }
    }
}

// The JSON help output, parsed, is the schema both tests below use.
dvx::test::Json SchemaFromHelp() {
    std::ostringstream help;
    PrintJsonHelp(help);
    return dvx::test::JsonReader::Read(help.str());
}

TEST(Documentation, HelpJsonIsTheSchemaWithOneDefinitionPerCommand) {
    const dvx::test::Json schema = SchemaFromHelp();
    const dvx::test::SchemaCheck check(schema);
    for (const char* command : {"sync", "tickets", "show", "search", "pending", "lists", "attachments"}) {
        EXPECT_NE(check.Definition(command), nullptr) << command;
    }
}

// The checker the command-line tests rely on must see the faults it is there for.
TEST(Documentation, TheSchemaCheckFindsWhatDoesNotFit) {
    const dvx::test::Json schema = SchemaFromHelp();
    const dvx::test::SchemaCheck check(schema);
    struct Case {
        const char* definition;
        const char* document;
        bool fits;
    };
    // Cases: a sync result must be one of the known words, removalfailed is required, and counts
    // must be numbers. Lists refuses unknown properties. Pending requires sentby and a notetype
    // for notes, and refuses an action that disagrees with its type, such as "Delete" with
    // "reply".
    const Case cases[] = {
        {"sync", R"({"result":"completed","successes":0,"errors":0,"removalfailed":false,"accepted":[],"errorlist":[]})", true},
        {"sync", R"({"result":"failed","successes":0,"errors":0,"removalfailed":false,"accepted":[],"errorlist":[],)"
                 R"("failure":{"stage":1,"stagename":"log in","message":"m","next":"n"}})", true},
        {"sync", R"({"result":"finished","successes":0,"errors":0,"removalfailed":false,"accepted":[],"errorlist":[]})", false},
        {"sync", R"({"result":"completed","successes":0,"errors":0,"accepted":[],"errorlist":[]})", false},
        {"sync", R"({"result":"completed","successes":"0","errors":0,"removalfailed":false,"accepted":[],"errorlist":[]})", false},
        {"lists", R"({"staffid":null,"departments":[],"statuses":[],"priorities":[],"staff":[{"id":1,"name":"A"}]})", true},
        {"lists", R"({"staffid":1,"departments":[],"statuses":[],"priorities":[],"staff":[],"extra":1})", false},
        {"pending", R"([{"ticketid":1,"displayid":null,"action":"Delete","type":"delete","data":"n/a",)"
                    R"("sentby":null}])", true},
        {"pending", R"([{"ticketid":1,"displayid":"A","action":"Note","type":"note","data":"x","sentby":4711,)"
                    R"("contents":"x","notetype":"ticket"}])", true},
        {"pending", R"([{"ticketid":1,"displayid":"A","action":"Delete","type":"delete","data":"n/a"}])", false},
        {"pending", R"([{"ticketid":1,"displayid":"A","action":"Note","type":"note","data":"x","sentby":null,)"
                    R"("contents":"x"}])", false},
        {"pending", R"([{"ticketid":1,"displayid":"A","action":"Delete","type":"reply","data":"n/a",)"
                    R"("sentby":null}])", false},
    };
    for (const Case& c : cases) {
        const auto faults = check.Check(dvx::test::JsonReader::Read(c.document), *check.Definition(c.definition));
        // On a mismatch, the first fault found is added to the failure message.
        EXPECT_EQ(faults.empty(), c.fits) << c.document << (faults.empty() ? "" : "\n" + faults.front());
    }
}

}  // namespace
}  // namespace dvx::cli
