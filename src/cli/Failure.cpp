/*
 * Turns failure texts into one line of the form "cause. Next: step". CauseOfBox reduces a box's
 * text to a cause. NextStepFor matches the cause against known fragments and returns advice, with
 * the server address, database folder or proxy filled in from the settings and the environment.
 * ProblemLine joins the two. FindMissingSettings checks the three connection settings and writes
 * both a cause and a step for those that are empty; CauseOfBox and NextStepFor each call it.
 * Matching is plain, case-sensitive substring search, so the order of the tests decides which
 * advice a cause gets when it contains several fragments.
 */
#include "cli/Failure.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "cli/Text.h"
#include "core/Settings.h"

namespace dvx::cli {
namespace {

// A cause longer than this is a server's page or a document quoted back: the rest says nothing more.
constexpr std::size_t kCauseCharacters = 300;

// True at the first part found anywhere in the text; letter case counts.
bool ContainsAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// A failed read and an empty value both give an empty string, and callers treat both as "not set".
std::string Setting(bool (*reader)(String&)) {
    String value;
    return reader(value) ? value.ToUtf8() : std::string();
}

std::string ServerUrl() {
    const std::string url = Setting(Settings::ReadServerUrl);
    // "(none)" keeps the advice readable when no address is configured.
    return url.empty() ? std::string("(none)") : url;
}

std::string DatabaseFolder() {
    // Only the folder is named; a configured bare file name gives an empty folder.
    return std::filesystem::path(Setting(Settings::ReadDatabasePath)).parent_path().string();
}

// The proxy variable that may have chosen the route, as curl reads them; empty when none is set.
std::string ProxyInUse() {
    // The variables are tried in this order and only the first one set to a non-empty value is
    // named. With both https_proxy and ALL_PROXY set, https_proxy is named.
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            return std::string(" and the proxy that ") + variable + " names (" + value + ")";
        }
    }
    return {};
}

// With no newline, find gives npos and the whole text is kept.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::string FailureText(const std::string& cause, const std::string& next) {
    std::string line = cause;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    if (next.empty()) return line;
    // A period is added only when the cause does not already end in a sentence mark, so "Failed!"
    // keeps its "!" alone.
    if (!line.empty() && line.back() != '.' && line.back() != '!' && line.back() != '?') line += '.';
    return line + " Next: " + next;
}

std::string CauseOfBox(const std::string& boxText) {
    std::string cause;
    // A failed request's box starts with "Host Name:" and has an "Error Message:" line. 16 is the
    // length of "\nError Message: ", so the cause is the rest of that one line.
    if (const std::size_t at = boxText.find("\nError Message: "); boxText.rfind("Host Name:", 0) == 0 &&
                                                                 at != std::string::npos) {
        cause = FirstLine(boxText.substr(at + 16));
    } else if (const std::size_t detail = boxText.find("\nError: "); detail != std::string::npos) {
        cause = FirstLine(boxText) + ": " + FirstLine(boxText.substr(detail + 8));
    } else {
        cause = FirstLine(boxText);
    }
    // Engine texts about reading the settings from a "registry" are replaced by what is actually
    // missing. The fallback covers the case where all three settings read as set.
    if (ContainsAny(cause, {"URL/user/password from registry"})) {
        const MissingSettings missing = FindMissingSettings();
        cause = missing.cause.empty() ? "the connection settings could not be read" : missing.cause;
    } else if (ContainsAny(cause, {"database location from registry", "database file name from registry"})) {
        cause = "no database is configured";
    }
    // At most kCauseCharacters are kept, so a quoted server page does not flood the terminal.
    return CutLongLine(cause, kCauseCharacters);
}

// The tests run in order and the first match wins. "SSL connect error" gets the certificate
// advice, because "SSL" is tested before "connect" in the network branch.
std::string NextStepFor(const std::string& cause) {
    const std::string url = ServerUrl();
    if (ContainsAny(cause, {"Authentication has failed."})) {
        return "check the user name and password with 'dorvex config set user NAME' and 'dorvex config password' "
               "(server " + url + ")";
    }
    if (ContainsAny(cause, {"The session has expired."})) return "the server ended the session: synchronise again";
    if (ContainsAny(cause, {"parameters needed to connect", "settings are not set", "setting is not set",
                            "connection settings"})) {
        // The settings are checked again here, because the cause may name settings without naming
        // which ones are empty.
        const MissingSettings missing = FindMissingSettings();
        if (!missing.next.empty()) return missing.next;
        return "check them with 'dorvex config show'";
    }
    // A TLS greeting answered in plain HTTP.
    if (ContainsAny(cause, {"wrong version number", "packet length too long", "http request"})) {
        return "the server at " + url + " does not speak HTTPS: give its http:// address with "
               "'dorvex config set url URL'";
    }
    if (ContainsAny(cause, {"SSL", "certificate", "TLS"})) {
        return "the server's certificate was not accepted: DORVEX_CA_BUNDLE may name the certificate authority of " + url;
    }
    if (ContainsAny(cause, {"MD5-sum", "trashed response", "invalid header", "inflate", "transfer closed with",
                            "Failed to decode"})) {
        return "the server's answer arrived damaged: synchronise again; if it keeps failing, ask the administrator "
               "of " + url + " (a proxy or filter on the way may change answers)";
    }
    if (ContainsAny(cause, {"File too large"})) {
        return "a file-size limit (ulimit -f) stopped a write: raise it, then synchronise again";
    }
    if (ContainsAny(cause, {"download was stopped to keep", "No space left", "disk is full"})) {
        return "free some space on the disk that holds the database ('dorvex config show' names it)";
    }
    if (ContainsAny(cause, {"resolve", "connect", "Connection refused", "timed out", "Timeout", "No route",
                            "Network is unreachable", "Empty reply", "Recv failure", "Send failure"})) {
        const std::string proxy = ProxyInUse();
        return "check the server address in use, " + url + " ('dorvex config set url URL'), " +
               (proxy.empty() ? "and the network" : "the network" + proxy);
    }
    if (ContainsAny(cause, {"XML", "parse"})) {
        return "the server's answer was not understood; try again later, or ask the administrator of " + url;
    }
    if (ContainsAny(cause, {"already running"})) return "wait for the other synchronisation to end, then try again";
    // Both fragments are needed; "lock" alone would also match texts such as "blocked".
    if (ContainsAny(cause, {"lock"}) && ContainsAny(cause, {"cannot be opened"})) {
        return "the database file must be there and writable by this user ('dorvex config show' names it)";
    }
    if (ContainsAny(cause, {"file is not a database"})) {
        return "that file is no DorvexMobile database: name the right one with 'dorvex config set db PATH' (or "
               "--db PATH for one run); 'dorvex --yes sync' creates a database under a new name";
    }
    if (ContainsAny(cause, {"trying to create the DorvexMobile database"})) {
        return "the folder " + DatabaseFolder() + " must exist and be writable: create it, or choose another place "
               "with 'dorvex config set db PATH'";
    }
    if (ContainsAny(cause, {"no database is configured"})) {
        return "'dorvex --yes sync' creates one and downloads the tickets, 'dorvex config set db PATH' chooses one";
    }
    // Both fragments are needed so that other "was not found." messages do not get ticket advice.
    if (ContainsAny(cause, {"was not found."}) && ContainsAny(cause, {"A ticket with the ID"})) {
        return "'dorvex tickets --all' lists the downloaded tickets; 'dorvex --yes sync' downloads new ones";
    }
    // The settings pages' and billing dialog's refusals of a value.
    if (ContainsAny(cause, {"You must enter a URL."})) return "give the server's address: 'dorvex config set url URL'";
    if (ContainsAny(cause, {"You must enter a user name."})) return "give one: 'dorvex config set user NAME'";
    if (ContainsAny(cause, {"You must choose a value of at least 1"})) return "give a whole number of 1 or more";
    if (ContainsAny(cause, {"greater than zero for the time worked"})) return "give --worked MINUTES, more than 0";
    if (ContainsAny(cause, {"billable cannot be greater than the time worked"})) {
        return "give --billable MINUTES of at most the time worked, or leave it out";
    }
    // "atabase" matches "Database" and "database" alike. As the last test, it catches database
    // causes that no earlier test matched.
    if (ContainsAny(cause, {"atabase"})) {
        return "check that the database file can be read and written by this user ('dorvex config show' names it)";
    }
    return {};
}

std::string ProblemLine(const std::string& command, const std::string& boxText) {
    const std::string cause = CauseOfBox(boxText);
    return "dorvex " + command + ": " + FailureText(cause, NextStepFor(cause));
}

// Each setting read as empty is missing. The names and commands are joined as "a", "a and b" or
// "a, b and c".
MissingSettings FindMissingSettings() {
    struct Needed {
        bool (*reader)(String&);
        const char* name;
        const char* command;
    };
    const Needed needed[] = {{Settings::ReadServerUrl, "url", "'dorvex config set url URL'"},
                             {Settings::ReadUserName, "user", "'dorvex config set user NAME'"},
                             {Settings::ReadPasswordDigest, "password", "'dorvex config password'"}};
    // Pointers into the local array, used only while this call runs.
    std::vector<const Needed*> missing;
    for (const Needed& n : needed) {
        if (Setting(n.reader).empty()) missing.push_back(&n);
    }
    if (missing.empty()) return {};
    auto join = [&](auto part) {
        std::string text;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Each entry but the first is preceded by ", ", or by " and " when it is the last; url
            // and password missing gives "url and password".
            if (i) text += i + 1 == missing.size() ? " and " : ", ";
            text += part(*missing[i]);
        }
        return text;
    };
    MissingSettings result;
    // One missing setting gives "the user setting is not set", and several give "... settings are
    // not set".
    result.cause = "the " + join([](const Needed& n) { return std::string(n.name); }) +
                   (missing.size() == 1 ? " setting is not set" : " settings are not set");
    // The step matches in number: "set it with ..." or "set them with ..." and the joined
    // commands.
    result.next = "set " + std::string(missing.size() == 1 ? "it" : "them") + " with " +
                  join([](const Needed& n) { return std::string(n.command); });
    return result;
}

}  // namespace dvx::cli
