/*
 * Implements 'config' in three actions. show prints every stored setting as NAME, a tab and the
 * value. set checks one value and writes it through Settings. password stores only the digest of a
 * password read from the terminal. ConfigCommand dispatches on the first word, and each action
 * takes its remaining words from Options and calls Finish before working. Write failures and
 * missing input throw CommandFailure, unknown names throw UsageError, and a few refused values are
 * reported through the host and return exit status 1.
 */
#include <filesystem>
#include <ostream>

#include "app/ListOrder.h"
#include "app/ServerAddress.h"
#include "cli/Command.h"
#include "cli/Text.h"
#include "core/MD5.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TicketListRecords.h"

namespace dvx::cli {
namespace {

// A stored text on one line: a line break in it cannot pass for the next setting.
std::string ReadText(bool (*reader)(String&)) {
    String value;
    // A failed read prints as an empty value instead of stopping the listing.
    return reader(value) ? OneLine(value.ToUtf8()) : std::string();
}

// Worked example: bits 0 prints '0 (all)'; with the assigned and mine bits set, 'assigned, mine'
// follows the number in brackets. Bits outside the three are counted in the number but named
// nothing.
std::string ViewText(std::uint32_t bits) {
    std::string names;
    const std::pair<std::uint32_t, const char*> kViews[] = {{DorvexMobile::kViewAssigned, "assigned"},
                                                            {DorvexMobile::kViewUnassigned, "unassigned"},
                                                            {DorvexMobile::kViewMine, "mine"}};
    for (const auto& [bit, name] : kViews) {
        if (bits & bit) names += std::string(names.empty() ? "" : ", ") + name;
    }
    return std::to_string(bits) + " (" + (names.empty() ? "all" : names) + ")";
}

std::string SortText(std::uint32_t column, std::uint32_t direction) {
    // Any direction other than kSortDescending is shown as ascending.
    return std::to_string(column) + " (" + ToUtf8(DorvexMobile::SortLabelOf(column)) + "), " +
           (direction == DorvexMobile::kSortDescending ? "descending" : "ascending");
}

std::string SelectionText(const Settings::TreeSelection& selection) {
    // A department of -1 means the whole tree, so no status is shown then; a status of -1 within a
    // department is left out.
    if (selection.department == -1) return "all departments";
    std::string text = "department " + std::to_string(selection.department);
    if (selection.status != -1) text += ", status " + std::to_string(selection.status);
    return text;
}

int Show(Context& context) {
    std::ostream& out = context.terminal.Out();
    String digest;
    out << "settings\t" << OneLine(SettingsFilePath().ToUtf8()) << '\n'
        << "url\t" << ReadText(Settings::ReadServerUrl) << '\n'
        << "user\t" << ReadText(Settings::ReadUserName) << '\n'
        // The digest is as good as the password to the server: say only whether there is one.
        << "password\t" << (Settings::ReadPasswordDigest(digest) && !digest.IsEmpty() ? "(set)" : "(not set)") << '\n'
        << "db\t" << ReadText(Settings::ReadDatabasePath) << '\n'
        << "attpath\t" << OneLine(Settings::ReadAttachmentPath().ToUtf8()) << '\n'
        << "maxatt\t" << Settings::ReadMaxAttachment() << '\n'
        << "postspp\t" << Settings::ReadPostsPerPage() << '\n'
        << "autosync\t" << Settings::ReadAutoSync() << '\n'
        << "view\t" << ViewText(Settings::ReadViewBits()) << '\n'
        << "sort\t" << SortText(Settings::ReadSortColumn(), Settings::ReadSortDirection()) << '\n'
        << "selection\t" << SelectionText(Settings::ReadTreeSelection()) << '\n';
    return kExitOk;
}

// A folder or file named relative to where this runs is kept whole: the next command, a cron job
// or the window starts elsewhere and would look in the wrong place.
String Absolute(const std::string& path) {
    std::error_code error;
    // A relative path is made absolute against the current directory and normalised lexically. Run
    // in /srv, 'db/../tickets.db' is stored as '/srv/tickets.db'. Symbolic links are not resolved.
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    if (error) throw CommandFailure("cannot make '" + path + "' a whole path");
    return String::FromUtf8(whole.lexically_normal().string());
}

void Write(const char16_t* name, const String& value) {
    if (!Settings::WriteString(name, value)) throw CommandFailure("the settings file could not be written");
}

void WriteNumber(const char16_t* name, std::uint32_t value) {
    if (!Settings::WriteNumber(name, value)) throw CommandFailure("the settings file could not be written");
}

int Set(Context& context, Options& options) {
    const std::string name = options.Positional("setting name");
    const std::string value = options.Positional("value");
    options.Finish();
    const String text = String::FromUtf8(value);
    if (name == "url" || name == "user") {
        // An empty url or user is reported through ShowError on the host and ends with status 1,
        // not a usage error.
        if (value.empty()) {
            ShowError(context.host, name == "url" ? u"You must enter a URL." : u"You must enter a user name.");
            return kExitFailure;
        }
        String stored = text;
        // StoredServerAddress both checks the address and puts the form to store into stored; on
        // refusal nothing is written.
        if (name == "url" && !DorvexMobile::StoredServerAddress(text, stored)) {
            throw UsageError("url '" + value + "' is not an http:// or https:// address (for example "
                             "https://desk.example.com/); nothing was stored");
        }
        Write(name == "url" ? Settings::kServerUrl : Settings::kUserName, stored);
    } else if (name == "db") {
        // An empty db value is stored as it is, without being made absolute.
        Write(Settings::kDatabasePath, value.empty() ? text : Absolute(value));
    } else if (name == "attpath") {
        if (value.empty()) {
            ShowAlert(context.host,
                      u"No attachment save location was supplied.  The DorvexMobile directory will be used instead.");
            // An empty attpath stores the data directory after an alert, so this setting is never
            // written empty.
            Write(Settings::kAttachmentPath, DataDirectory());
        } else {
            Write(Settings::kAttachmentPath, Absolute(value));
        }
    } else if (name == "maxatt" || name == "postspp") {
        // Parsing admits 0 to 0xFFFFFFFF, so the cast below is exact. 0 passes parsing but is
        // refused here with its own message and status 1.
        const std::int64_t number = Options::ParseNumber(value, name, 0, 0xFFFFFFFFll);
        if (number < 1) {
            ShowAlert(context.host, name == "maxatt"
                                        ? u"You must choose a value of at least 1 (one) byte for maximum file size."
                                        : u"You must choose a value of at least 1 (one) for ticket posts per page.");
            return kExitFailure;
        }
        WriteNumber(name == "maxatt" ? Settings::kMaxAttachment : Settings::kPostsPerPage,
                    static_cast<std::uint32_t>(number));
    } else if (name == "autosync") {
        // Minutes; a day is the longest interval that still reads as "automatic".
        WriteNumber(Settings::kAutoSync, static_cast<std::uint32_t>(Options::ParseNumber(value, name, 0, 1440)));
    } else {
        throw UsageError("unknown setting '" + name + "' (url, user, db, attpath, maxatt, postspp, autosync)");
    }
    return kExitOk;
}

int Password(Context& context, Options& options) {
    options.Finish();
    // ReadSecret gives no value when nothing could be read, which fails the command; an empty line
    // is still a value.
    const auto password = context.terminal.ReadSecret("Password: ");
    if (!password) throw CommandFailure("no password was given");
    // An empty password keeps the stored digest, as the settings page does.
    if (password->empty()) return kExitOk;
    String digest;
    // Only the MD5 digest is written; the password itself is never stored.
    if (!MD5::Digest(*password, digest)) throw CommandFailure("the password digest could not be computed");
    Write(Settings::kPasswordDigest, digest);
    return kExitOk;
}

}  // namespace

int ConfigCommand(Context& context, Options& options) {
    // show finishes the options here, while set and password call Finish themselves after taking
    // their own words.
    const std::string action = options.Positional("action (show, set or password)");
    if (action == "show") {
        options.Finish();
        return Show(context);
    }
    if (action == "set") return Set(context, options);
    if (action == "password") return Password(context, options);
    throw UsageError("unknown action '" + action + "' (show, set or password)");
}

}  // namespace dvx::cli
