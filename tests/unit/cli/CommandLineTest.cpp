/*
 * Tests the command-line layer: global choices and how the words split around the command name,
 * per-command option parsing, whole-number parsing and suggestions for mistyped words. It also
 * covers the one-line cause taken from an error box, JSON string escaping, and the terminal host
 * that answers message boxes for a script. Terminal tests run against string streams, with flags
 * saying whether a person can be asked and whether standard error is a terminal. What the host
 * prints is checked on the error stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Printers.h"
#include "cli/Failure.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/Terminal.h"
#include "cli/Text.h"
#include "cli/TerminalHost.h"

namespace dvx::cli {
namespace {

// The third field names the value for --text, --page and --to; --quote and --user have none and
// parse as flags, which is why "--quote=1" is refused below.
const OptionInfo kOptions[] = {
    {"--text", nullptr, "TEXT", ""},
    {"--page", nullptr, "N", ""},
    {"--to", nullptr, "ADDRESSES", ""},
    {"--quote", nullptr, nullptr, ""},
    {"--user", nullptr, nullptr, ""},
};

// Every parse also accepts the global options, so --yes, -q or -h may mix with a command's own
// options.
Options Parse(const std::vector<std::string>& words) { return Options(words, kOptions, GlobalOptions()); }

TEST(CommandLine, YesAndNoMayStandBeforeOrAfterTheCommand) {
    // The answer stays empty unless --yes or --no was given.
    EXPECT_EQ(ReadGlobalChoices(Parse({"--yes"})).answer, std::optional<bool>(true));
    EXPECT_EQ(ReadGlobalChoices(Parse({"--no"})).answer, std::optional<bool>(false));
    EXPECT_EQ(ReadGlobalChoices(Parse({})).answer, std::nullopt);
    // Words before the command go to `before`. Everything after the command, including a second
    // --yes, is left unparsed in `words`.
    const CommandLine line = SplitCommandLine({"--yes", "reply", "ABC-1", "--yes", "--text", "hi"});
    EXPECT_EQ(line.command, "reply");
    EXPECT_EQ(line.before, (std::vector<std::string>{"--yes"}));
    EXPECT_EQ(line.words, (std::vector<std::string>{"ABC-1", "--yes", "--text", "hi"}));
    // Contradictory global choices are refused: --yes together with --no, and -q together with
    // --progress.
    EXPECT_THROW(ReadGlobalChoices(Parse({"--yes", "--no"})), UsageError);
    EXPECT_THROW(ReadGlobalChoices(Parse({"-q", "--progress"})), UsageError);
    // --json before the command is refused by the split itself.
    EXPECT_THROW(SplitCommandLine({"--json", "sync"}), UsageError);
    EXPECT_TRUE(ReadGlobalChoices(Parse({"-h"})).help);
    EXPECT_TRUE(ReadGlobalChoices(Parse({"-q"})).quiet);
}

TEST(CommandLine, OptionsTakeWhatTheyUnderstandAndRefuseTheRest) {
    // "--text" takes the next word even though it starts with "--", and "--page=3" gives its value
    // after the '='.
    Options options = Parse({"ABC-1", "--page=3", "--text", "--not an option", "--quote"});
    EXPECT_EQ(options.Positional("ticket id"), "ABC-1");
    // Number reads the option's value and checks that it lies within 1 to 10.
    EXPECT_EQ(options.Number("--page", 1, 10), 3);
    EXPECT_EQ(options.Value("--text"), std::optional<std::string>("--not an option"));  // values may start with "-"
    EXPECT_TRUE(options.Flag("--quote"));
    EXPECT_FALSE(options.Flag("--user"));
    // Finish passes here because the one positional word was taken; an unread word makes it throw,
    // as with "more" below.
    EXPECT_NO_THROW(options.Finish());

    // Refused while parsing: an unknown option, a value option given twice, a value option with no
    // word after it, and a flag given a value.
    EXPECT_THROW(Parse({"--bogus"}), UsageError);
    EXPECT_THROW(Parse({"--to", "a", "--to", "b"}), UsageError);
    EXPECT_THROW(Parse({"--to"}), UsageError);
    EXPECT_THROW(Parse({"--quote=1"}), UsageError);
    Options none = Parse({});
    EXPECT_THROW(none.Positional("ticket id"), UsageError);
    Options extra = Parse({"ABC-1", "more"});
    extra.Positional("ticket id");
    EXPECT_THROW(extra.Finish(), UsageError);
}

// What a script hands over is a value wherever it stands as one.
TEST(CommandLine, AValueIsNeverTakenForAnOption) {
    struct Case {
        std::vector<std::string> words;
        const char* text;        // the value of --text, or null
        const char* positional;  // the first positional word, or null
        bool help;
    };
    // After "--", every word is positional, even "-h" or "--text". A lone "-" and a negative
    // number are positional too, and "-h" still sets help when a positional word follows it.
    const Case cases[] = {
        {{"--text", "-h"}, "-h", nullptr, false},
        {{"--text", "--yes"}, "--yes", nullptr, false},
        {{"--text=--help"}, "--help", nullptr, false},
        {{"--", "-h"}, nullptr, "-h", false},
        {{"--", "--text", "x"}, nullptr, "--text", false},
        {{"-5"}, nullptr, "-5", false},
        {{"-"}, nullptr, "-", false},
        {{"-h", "X"}, nullptr, "X", true},
        {{"--quote", "--quote", "X"}, nullptr, "X", false},  // a flag given twice is one flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        Options options = Parse(c.words);
        EXPECT_EQ(options.Value("--text"), c.text ? std::optional<std::string>(c.text) : std::nullopt);
        // NextPositional gives the first word left as positional, or nothing when none is.
        EXPECT_EQ(options.NextPositional(), c.positional ? std::optional<std::string>(c.positional) : std::nullopt);
        EXPECT_EQ(ReadGlobalChoices(options).help, c.help);
    }
}

TEST(CommandLine, NumbersAreWholeAndInRange) {
    struct Case {
        const char* text;
        bool valid;
    };
    // With the range 0 to 7, "8" and "-1" are out of range. "3x", the empty text and " 3" (a
    // leading space) are not whole numbers. The twenty-digit text is larger than any integer and
    // must be refused rather than wrapped.
    for (const Case& c : {Case{"0", true}, Case{"7", true}, Case{"8", false}, Case{"-1", false}, Case{"3x", false},
                          Case{"", false}, Case{" 3", false}, Case{"99999999999999999999", false}}) {
        if (c.valid) {
            EXPECT_NO_THROW(Options::ParseNumber(c.text, "--sort", 0, 7)) << c.text;
        } else {
            EXPECT_THROW(Options::ParseNumber(c.text, "--sort", 0, 7), UsageError) << c.text;
        }
    }
}

TEST(CommandLine, TwoDashesBeforeTheCommandEndTheGlobalOptions) {
    // "--quiet" stays global, "sync" becomes the command, and "--json" is left for the command to
    // parse.
    const CommandLine line = SplitCommandLine({"--quiet", "--", "sync", "--json"});
    EXPECT_EQ(line.before, (std::vector<std::string>{"--quiet"}));
    EXPECT_EQ(line.command, "sync");
    EXPECT_EQ(line.words, (std::vector<std::string>{"--json"}));
    // After "--", even "--help" is taken as the command's name.
    EXPECT_EQ(SplitCommandLine({"--", "--help"}).command, "--help");  // then a command's name, not an option
}

TEST(CommandLine, AMistypedWordGetsTheNearestKnownOne) {
    const std::vector<std::string> commands{"config", "sync", "tickets", "show", "search", "pending"};
    struct Case {
        const char* typed;
        const char* meant;  // empty: no suggestion
    };
    // A word a few edits from a command gets that command, e.g. "snyc" gets "sync" and "shop" gets
    // "show". A word far from every command, such as "frobnicate", gets no suggestion, and so does
    // a word that is already exact.
    for (const Case& c : {Case{"tickts", "tickets"}, Case{"pendnig", "pending"}, Case{"snyc", "sync"},
                          Case{"conf", "config"}, Case{"frobnicate", ""}, Case{"shop", "show"}, Case{"sync", ""}}) {
        // An empty expected word means DidYouMean returns an empty string. Otherwise it returns a
        // suffix of the form "; did you mean '...'?", ready to append to an error.
        EXPECT_EQ(DidYouMean(c.typed, commands), *c.meant ? std::string("; did you mean '") + c.meant + "'?" : "")
            << c.typed;
    }
    // The same suffix reaches an unknown option's usage error, matched against the option table.
    try {
        Parse({"--qoute"});
        ADD_FAILURE() << "no usage error";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "unknown option '--qoute'; did you mean '--quote'?");
    }
}

// The causes the engine's boxes give, as one line of a failure.
TEST(Failure, ABoxIsOneLineOfCause) {
    struct Case {
        const char* box;
        const char* cause;
    };
    // From a connection box, the cause is the text after "Error Message: ". From a box with a
    // blank line, it is the part before that line. A "Failed to parse XML" box joins its first
    // line to what follows "Error: " with ": ". The missing-database box becomes a short phrase.
    const Case cases[] = {
        {"Host Name: h\nPort: 80\n\nError Message: Couldn't connect to server", "Couldn't connect to server"},
        {"Received trashed response from server (invalid header)!\n\nData: (compressed;10b3)",
         "Received trashed response from server (invalid header)!"},
        {"Failed to parse XML\nError: XML Error #0000000E: 'Start-end tags mismatch' at line 1, column 56.",
         "Failed to parse XML: XML Error #0000000E: 'Start-end tags mismatch' at line 1, column 56."},
        {"Unable to get database location from registry!", "no database is configured"},
    };
    for (const Case& c : cases) EXPECT_EQ(CauseOfBox(c.box), c.cause) << c.box;
    // The cause and the next step are joined by ". Next: ". No extra full stop is added when the
    // cause ends in "!", and an empty step leaves the cause unchanged.
    EXPECT_EQ(FailureText("cause", "step"), "cause. Next: step");
    EXPECT_EQ(FailureText("Done!", "step"), "Done! Next: step");
    EXPECT_EQ(FailureText("cause", ""), "cause");
}

TEST(Json, EscapesWhatJsonRequires) {
    EXPECT_EQ(JsonString(std::string_view("a\"b\\c\nd\te\x01 \xc3\xa9")), "\"a\\\"b\\\\c\\nd\\te\\u0001 \xc3\xa9\"");
}

// The terminal host against string streams.
struct HostFixture {
    // `interactive` decides whether questions are read from `in`. The last flag, whether standard
    // error is a terminal, stays off, so progress prints as plain lines.
    explicit HostFixture(bool interactive, std::string input = "") : in(std::move(input)) {
        terminal = std::make_unique<Terminal>(in, out, err, interactive, false, false);
    }
    // The streams are declared before `terminal`, so they are destroyed after the Terminal that
    // writes to them.
    std::istringstream in;
    std::ostringstream out, err;
    std::unique_ptr<Terminal> terminal;
};

// A command sums a failure up in one line of its own: the box's text is kept for it, and printed
// as the window shows it only with --verbose.
TEST(TerminalHost, ErrorBoxesAreKeptAndPrintedOnlyWhenVerbose) {
    // The same steps run once without and once with --verbose; only the printed text may differ.
    for (const bool verbose : {false, true}) {
        HostFixture f(false);
        TerminalHost host(*f.terminal, std::nullopt, verbose);
        // The box's "\r\n" line ends come out as "\n", both in what is printed and in what is
        // kept.
        ShowError(host, u"Host Name: h\r\nPort: 80\r\n\r\nError Message: x");
        ShowAlert(host, u"Careful.");
        EXPECT_EQ(f.err.str(), verbose ? "Error: Host Name: h\nPort: 80\n\nError Message: x\nAlert: Careful.\n" : "");
        // Only ShowError counts as an error shown; the alert does not.
        EXPECT_EQ(host.ErrorsShown(), 1);
        // TakeUnsaid hands back the kept texts in order and empties the store, so the second call
        // returns nothing.
        EXPECT_EQ(host.TakeUnsaid(), (std::vector<std::string>{"Host Name: h\nPort: 80\n\nError Message: x", "Careful."}));
        EXPECT_TRUE(host.TakeUnsaid().empty());
        EXPECT_EQ(f.out.str(), "");
    }
}

TEST(TerminalHost, QuestionsTakeTheGivenAnswerOrAskOrSayNo) {
    struct Case {
        const char* name;
        bool interactive;
        std::optional<bool> answer;
        const char* typed;
        MessageButtons buttons;
        MessageAnswer expected;
    };
    // A given --yes or --no answers without reading input, even at a terminal; for Retry/Cancel
    // they mean Retry and Cancel. With no answer and no terminal, the answer is No or Cancel. At a
    // terminal the typed line decides, and " Yes" counts as yes. Any other word, or input that
    // ended, means No.
    const Case cases[] = {
        {"yes given", false, true, "", MessageButtons::YesNo, MessageAnswer::Yes},
        {"no given", true, false, "y\n", MessageButtons::YesNo, MessageAnswer::No},
        {"no terminal", false, std::nullopt, "y\n", MessageButtons::YesNo, MessageAnswer::No},
        {"typed yes", true, std::nullopt, " Yes\n", MessageButtons::YesNo, MessageAnswer::Yes},
        {"typed other", true, std::nullopt, "x\n", MessageButtons::YesNo, MessageAnswer::No},
        {"input ended", true, std::nullopt, "", MessageButtons::YesNo, MessageAnswer::No},
        {"retry given", false, true, "", MessageButtons::RetryCancel, MessageAnswer::Retry},
        {"cancel given", false, false, "", MessageButtons::RetryCancel, MessageAnswer::Cancel},
        {"typed retry", true, std::nullopt, "r\n", MessageButtons::RetryCancel, MessageAnswer::Retry},
        {"retry, no terminal", false, std::nullopt, "r\n", MessageButtons::RetryCancel, MessageAnswer::Cancel},
    };
    for (const Case& c : cases) {
        HostFixture f(c.interactive, c.typed);
        TerminalHost host(*f.terminal, c.answer);
        EXPECT_EQ(host.ShowMessage(u"Question", u"Go on?", c.buttons, MessageIcon::Question), c.expected) << c.name;
    }
}

// Overwriting a database throws away every unsent change: only a person at a terminal says Yes.
TEST(TerminalHost, ADestructiveQuestionIsNeverAnsweredByYes) {
    struct Case {
        const char* name;
        bool interactive;
        std::optional<bool> answer;
        const char* typed;
        MessageAnswer expected;
    };
    // --yes alone never answers a destructive question: without a terminal the answer is No, and
    // at a terminal the typed line still decides. --no answers No even when "y" was typed.
    const Case cases[] = {
        {"--yes without a terminal", false, true, "y\n", MessageAnswer::No},
        {"--yes at a terminal, typed yes", true, true, "y\n", MessageAnswer::Yes},
        {"--yes at a terminal, typed no", true, true, "n\n", MessageAnswer::No},
        {"--no at a terminal", true, false, "y\n", MessageAnswer::No},
        {"nothing given, no terminal", false, std::nullopt, "y\n", MessageAnswer::No},
    };
    for (const Case& c : cases) {
        HostFixture f(c.interactive, c.typed);
        TerminalHost host(*f.terminal, c.answer);
        EXPECT_EQ(host.AskDestructive(u"Question", u"Overwrite it?"), c.expected) << c.name;
        // rfind from position 0 checks that standard error begins with the question, which is
        // printed in every case, asked or not.
        EXPECT_EQ(f.err.str().rfind("Question: Overwrite it?\n", 0), 0u) << c.name;
    }
}

// A script's log shows what was decided for it; --quiet keeps only what went wrong (the command's
// own line; the error box is kept for it).
TEST(TerminalHost, AnAnswerGivenWithoutAskingIsPrintedAndQuietKeepsOnlyErrors) {
    struct Case {
        const char* name;
        bool quiet;
        std::optional<bool> answer;
        const char* expected;
    };
    // Without --quiet, the information, the question and the answer decided, with its reason, are
    // printed. The error box is not printed, as verbose is off. With --quiet, nothing is printed
    // at all.
    const Case cases[] = {
        {"--yes", false, true, "Information: Done.\nQuestion: Go on?\n(answered Yes by --yes)\n"},
        {"--no", false, false, "Information: Done.\nQuestion: Go on?\n(answered No by --no)\n"},
        {"no terminal", false, std::nullopt,
         "Information: Done.\nQuestion: Go on?\n(answered No as there is no terminal to ask)\n"},
        {"--quiet --yes", true, true, ""},
    };
    for (const Case& c : cases) {
        HostFixture f(false);
        // Quiet is set on the terminal before the host is made on it.
        f.terminal->SetQuiet(c.quiet);
        TerminalHost host(*f.terminal, c.answer);
        ShowInformation(host, u"Done.");
        AskQuestion(host, u"Go on?");
        ShowError(host, u"Broken.");
        EXPECT_EQ(f.err.str(), c.expected) << c.name;
    }
}

// With --yes and no terminal, Retry is given kAutomaticRetries times and then Cancel, so an
// unattended run cannot retry forever.
TEST(TerminalHost, AnUnattendedRetryGivesUpAfterAFewTries) {
    HostFixture f(false);
    TerminalHost host(*f.terminal, true);
    for (int i = 0; i < TerminalHost::kAutomaticRetries; ++i) {
        EXPECT_EQ(host.ShowMessage(u"Alert", u"No network", MessageButtons::RetryCancel, MessageIcon::Exclamation),
                  MessageAnswer::Retry);
    }
    EXPECT_EQ(host.ShowMessage(u"Alert", u"No network", MessageButtons::RetryCancel, MessageIcon::Exclamation),
              MessageAnswer::Cancel);
}

TEST(Terminal, ProgressIsOneLinePerChangeWithoutATerminal) {
    // A progress text equal to the last one prints nothing, and a message between progress lines
    // gets its own line.
    HostFixture f(false);
    f.terminal->Progress("1/4 log in: Connecting...");
    f.terminal->Progress("1/4 log in: Connecting...");
    f.terminal->Message("Error: x");
    f.terminal->Progress("1/4 log in: Connected");
    EXPECT_EQ(f.err.str(), "1/4 log in: Connecting...\nError: x\n1/4 log in: Connected\n");
}

TEST(Terminal, ABoxClearsTheProgressLineOnATerminal) {
    std::istringstream in;
    std::ostringstream out, err;
    // The last flag marks standard error as a terminal. Each progress line is then drawn after
    // "\r\x1b[K", the box clears that line before it prints, and the output ends with the last
    // progress text on a line of its own.
    Terminal terminal(in, out, err, false, false, true);
    terminal.Progress("50%");
    terminal.Message("Error: x");
    terminal.EndProgress();
    EXPECT_EQ(err.str(), "\r\x1b[K50%\r\x1b[KError: x\n50%\n");
}

}  // namespace
}  // namespace dvx::cli
