#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Printers.h"
#include "TempDir.h"
#include "cli/Command.h"
#include "exchange/LoginStorage.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"

namespace dvx::cli {
namespace {

using namespace DorvexMobile;

// Two statuses, a priority and a staff member whose name holds a tab; values in CDATA, as the
// server sends them.
#define CD(text) u"<![CDATA[" text u"]]>"
constexpr const char16_t* kLogin =
    u"<login><sessionid>" CD("s") "</sessionid><version>" CD("1.0") "</version><staffid>" CD("1") "</staffid>"
    u"<status><ticketstatusid>" CD("1") "</ticketstatusid><title>" CD("Open") "</title></status>"
    u"<status><ticketstatusid>" CD("2") "</ticketstatusid><title>" CD("On Hold") "</title></status>"
    u"<priority><priorityid>" CD("1") "</priorityid><title>" CD("Low") "</title></priority>"
    u"<staff><staffid>" CD("4") "</staffid><fullname>" CD("Ann\tLee") "</fullname></staff>"
    u"<tree></tree></login>";
#undef CD

struct Ticket {
    std::int32_t id;
    std::string displayId;
    std::int32_t status, priority, owner;
    std::string fullname;  // the creator, sort key 1
    std::string subject;
    bool nullSubject = false;
    std::string lastreplier = {};  // sort key 7
    std::int32_t department = 1;   // sort key 2
};

struct RunResult {
    int status;
    std::string out, err;
};

// A profile with a database and a stored login answer, and `dorvex` run in this process.
class TicketsListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateSchema(DefaultDatabasePath()));
        ASSERT_TRUE(WriteConfiguredPath(DefaultDatabasePath()));
        ASSERT_TRUE(SaveLoginXML(kLogin));
        ASSERT_TRUE(db_.Open(DefaultDatabasePath()));
    }

    void Insert(const std::vector<Ticket>& tickets) {
        SQLiteTransaction transaction(db_);
        SQLiteStatement insert;
        ASSERT_EQ(db_.Prepare(u"INSERT INTO tickets (ticketid, ticketdisplayid, ticketstatusid, priorityid, "
                              u"ownerstaffid, fullname, subject, dateline, lastreplier, departmentid) "
                              u"VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?1, ?8, ?9)",
                              insert),
                  0);
        for (const Ticket& t : tickets) {
            insert.BindInt(1, t.id);
            insert.BindUtf8(2, t.displayId);
            insert.BindInt(3, t.status);
            insert.BindInt(4, t.priority);
            insert.BindInt(5, t.owner);
            insert.BindUtf8(6, t.fullname);
            if (t.nullSubject) insert.BindNull(7);
            else insert.BindUtf8(7, t.subject);
            insert.BindUtf8(8, t.lastreplier);
            insert.BindInt(9, t.department);
            bool failed = false;
            while (insert.NextRow(failed)) {
            }
            ASSERT_FALSE(failed) << t.id;
            insert.Reset();
        }
        ASSERT_TRUE(transaction.Commit());
    }

    static RunResult Run(const std::vector<std::string>& words, bool outIsTerminal = false) {
        std::istringstream in;
        std::ostringstream out, err;
        Terminal terminal(in, out, err, false, outIsTerminal, false);
        const int status = RunDorvex(words, terminal);
        return {status, out.str(), err.str()};
    }

    test::IsolatedProfile profile_;
    SQLite db_;
};

TEST_F(TicketsListingTest, EachTicketIsOneLineOfFiveCellsWithNamesForIds) {
    Insert({
        {1, "A-1", 1, 1, 4, "", "Printer jams"},
        {2, "A-2", 2, 1, 0, "", "tab\there, line\nbreak and\r\nboth"},
        {3, "A-3", 9, 7, 8, "", "", true},  // ids the login answer does not list; no subject
        {4, "A-4", 1, 1, 4, "", "Caf\xC3\xA9 \xE6\x89\x93\xE5\x8D\xB0 \xF0\x9F\x98\x80"},
    });
    const RunResult r = Run({"tickets", "--all", "--sort", "0", "--asc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "A-1\tOpen\tLow\tAnn Lee\tPrinter jams\n"
              "A-2\tOn Hold\tLow\t- Unassigned -\ttab here, line break and  both\n"
              "A-3\t9\t7\t8\t\n"
              "A-4\tOpen\tLow\tAnn Lee\tCaf\xC3\xA9 \xE6\x89\x93\xE5\x8D\xB0 \xF0\x9F\x98\x80\n");
}

// The listing is held whole until the last row; a long one spans many blocks, and a line can be
// longer than the room a block keeps for one.
TEST_F(TicketsListingTest, ALongListingIsPrintedWholeAndInOrder) {
    std::vector<Ticket> tickets;
    std::string expected;
    for (std::int32_t id = 1; id <= 6000; ++id) {
        const std::size_t length = id % 97 == 0 ? 5000 : static_cast<std::size_t>(id % 600);
        Ticket t{id, "T-" + std::to_string(id), 1 + id % 2, 1, id % 3 == 0 ? 0 : 4, "",
                 std::string(length, static_cast<char>('a' + id % 26))};
        expected += t.displayId + (t.status == 1 ? "\tOpen" : "\tOn Hold") + "\tLow" +
                    (t.owner == 0 ? "\t- Unassigned -\t" : "\tAnn Lee\t") + t.subject + "\n";
        tickets.push_back(std::move(t));
    }
    Insert(tickets);
    const RunResult r = Run({"tickets", "--all", "--sort", "0", "--asc"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GT(expected.size(), 2u * 1024 * 1024);
    EXPECT_TRUE(r.out == expected) << "printed " << r.out.size() << " bytes of " << expected.size();
}

// The display ids in the order a listing gives them: the first cell of each line, or each
// "displayid" of a JSON array.
std::vector<std::string> DisplayIds(const std::string& out) {
    std::vector<std::string> ids;
    if (out.rfind("[", 0) == 0) {
        const std::string key = "\"displayid\":\"";
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
            const std::size_t from = at + key.size();
            ids.push_back(out.substr(from, out.find('"', from) - from));
        }
        return ids;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) ids.push_back(line.substr(0, line.find('\t')));
    return ids;
}

std::vector<std::string> Reversed(std::vector<std::string> ids) { return {ids.rbegin(), ids.rend()}; }

// The window sorts names letter case aside, then exactly, over UTF-16: accents after every
// unaccented letter, kana and CJK by code, characters beyond the basic plane by their surrogates
// (before full-width forms). SQLite's own order of the same names is bytewise and differs.
TEST_F(TicketsListingTest, NamesAreListedInTheWindowsOrderEitherWay) {
    // In the window's ascending order.
    const std::vector<std::string> names = {
        "",
        "Bob",
        "bob",
        "emile",
        "zoe",
        "Zo\xC3\xAB",                  // Zoë
        "\xC3\x89mile",                // Émile
        "\xE3\x82\xA2\xE3\x82\xAD\xE3\x83\xA9",  // アキラ
        "\xE6\x9D\x8E",                // 李
        "\xF0\x90\x90\x80",            // DESERET CAPITAL LETTER LONG I
        "\xF0\x90\x90\xA8",            // its small letter
        "\xEF\xBC\xA1nn",              // full-width A, then "nn"
    };
    std::vector<Ticket> tickets;
    std::vector<std::string> byCreator;
    const std::size_t n = names.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Inserted out of order; the last replier runs the other way round.
        const std::size_t at = (i * 5) % n;
        const std::string id = "N-" + std::to_string(at);
        tickets.push_back({static_cast<std::int32_t>(i + 1), id, 1, 1, 4, names[at], "s", false, names[n - 1 - at]});
    }
    for (std::size_t at = 0; at < n; ++at) byCreator.push_back("N-" + std::to_string(at));
    Insert(tickets);

    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {{"--sort", "1", "--asc"}, byCreator},
        {{"--sort", "1", "--desc"}, Reversed(byCreator)},
        {{"--sort", "7", "--asc"}, Reversed(byCreator)},
        {{"--sort", "7", "--desc"}, byCreator},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            std::vector<std::string> words = {"tickets", "--all"};
            words.insert(words.end(), c.words.begin(), c.words.end());
            if (json) words.push_back("--json");
            SCOPED_TRACE(c.words[1] + " " + c.words[2] + (json ? " --json" : ""));
            const RunResult r = Run(words);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(DisplayIds(r.out), c.ids);
        }
    }
}

// The window compares numbers unsigned: a -1 (none) comes after every real id ascending.
TEST_F(TicketsListingTest, NegativeNumbersComeLastAscendingAndFirstDescending) {
    std::vector<Ticket> tickets;
    const std::int32_t departments[] = {-1, 3, 0, -5, 7};
    for (std::int32_t i = 0; i < 5; ++i)
        tickets.push_back({i + 1, "D" + std::to_string(departments[i]), 1, 1, 4, "", "s", false, "", departments[i]});
    Insert(tickets);
    const std::vector<std::string> ascending = {"D0", "D3", "D7", "D-5", "D-1"};
    for (const bool json : {false, true}) {
        std::vector<std::string> words = {"tickets", "--all", "--sort", "2"};
        if (json) words.push_back("--json");
        words.push_back("--asc");
        EXPECT_EQ(DisplayIds(Run(words).out), ascending) << json;
        words.back() = "--desc";
        EXPECT_EQ(DisplayIds(Run(words).out), Reversed(ascending)) << json;
    }
    // On a terminal the columns are aligned over both blocks.
    EXPECT_EQ(Run({"tickets", "--all", "--sort", "2", "--desc"}, true).out,
              "D-1  Open  Low  Ann Lee  s\n"
              "D-5  Open  Low  Ann Lee  s\n"
              "D7   Open  Low  Ann Lee  s\n"
              "D3   Open  Low  Ann Lee  s\n"
              "D0   Open  Low  Ann Lee  s\n");
}

// Removes the member "name":value of a flat JSON object whose texts hold no commas or braces.
std::string WithoutMember(std::string object, const std::string& name) {
    const std::size_t at = object.find("\"" + name + "\":");
    if (at == std::string::npos) return object;
    const std::size_t end = object.find_first_of(",}", at);
    const std::size_t from = object[at - 1] == ',' ? at - 1 : at;
    return object.erase(from, end - from + (object[from] == ',' ? 0 : 1));
}

// `dorvex tickets --json` and `dorvex show --json` write a ticket from one list: the listing's
// object is the page's without what only the page shows, plus the two marks.
TEST_F(TicketsListingTest, AListedTicketIsItsPagesTicketLessWhatOnlyThePageShows) {
    Insert({{5, "B-5", 2, 1, 4, "Ann", "A subject"}});
    const RunResult listing = Run({"tickets", "--all", "--json"});
    const RunResult page = Run({"show", "B-5", "--json"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string listed = listing.out.substr(1, listing.out.find('}') + 1 - 1);
    const std::size_t ticket = page.out.find("\"ticket\":{") + 9;
    const std::string shown = page.out.substr(ticket, page.out.find('}', ticket) + 1 - ticket);
    ASSERT_NE(listed.find("\"markedfordeletion\":false"), std::string::npos) << listed;
    ASSERT_NE(shown.find("\"lastreplier\":"), std::string::npos) << shown;
    EXPECT_EQ(WithoutMember(WithoutMember(listed, "markedfordeletion"), "new"),
              WithoutMember(WithoutMember(WithoutMember(shown, "email"), "lastreplier"), "totalreplies"));
}

}  // namespace
}  // namespace dvx::cli
