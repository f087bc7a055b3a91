// The queueing commands as people and scripts use them: names typed as people type them, one line
// saying what was queued, and what can be checked checked when the change is queued, not at every
// sync after. Real processes against dorvex-server.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "EndToEndFixture.h"

namespace dvx::integration {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class QueueingEndToEnd : public EndToEndTest {
protected:
    void SetUp() override {
        StartServer();
        FirstSync();
        ticket = AnyTicket();
        ASSERT_FALSE(ticket.empty());
    }
    // The lists of the last log-in as if the server had two staff members of one name: Priya Raman
    // (4) becomes a second Alex Morgan (1). The stored answer is UTF-16.
    void TwoStaffMembersOfOneName() {
        const fs::path login = profile.DataDir() / "Login.XML";
        std::ifstream in(login, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto utf16 = [](const std::string& ascii) {
            std::string out;
            for (char c : ascii) out += std::string{c, '\0'};
            return out;
        };
        const std::size_t at = bytes.find(utf16("Priya Raman"));
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, utf16("Priya Raman").size(), utf16("Alex Morgan"));
        std::ofstream(login, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string ticket;
};

// Names as people type them: letter case aside in any script, the owner "- Unassigned -" as the
// listings show it, departments and statuses by name for tickets too, and a name or id the lists
// do not hold a usage error.
TEST_F(QueueingEndToEnd, NamesAreTakenAsPeopleTypeThem) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        int status;
        const char* said;  // on standard error
    };
    const Case cases[] = {
        {"an owner in capitals, accents and all", {"set", ticket, "owner", "ZOË Ó BRIAIN"}, 0, "Zoë Ó Briain"},
        {"a worker in small letters", {"bill", ticket, "--worked", "5", "--worker", "jürgen weiß"}, 0, "Jürgen Weiß"},
        {"no owner, as listed", {"set", ticket, "owner", "- Unassigned -"}, 0, "- Unassigned -"},
        {"a status by name", {"set", ticket, "status", "waiting for CUSTOMER"}, 0, "Waiting for Customer"},
        {"a status no list holds", {"set", ticket, "status", "Pending"}, 2, "choose one of: 1 Open"},
        {"a worker no list holds", {"bill", ticket, "--worked", "5", "--worker", "Zoe O Briain"}, 2, "choose one of"},
        {"tickets of a department no list holds", {"tickets", "--department", "Nowhere"}, 2, "choose one of"},
        {"tickets of a status id no list holds", {"tickets", "--status", "99"}, 2, "choose one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = profile.Run(c.command);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.said)) << r.err;
    }
    const std::string pending = profile.Run({"pending", "--json"}).out;
    EXPECT_TRUE(Has(pending, "\"property\":\"owner\",\"valueid\":0")) << pending;
    EXPECT_TRUE(Has(pending, "\"workerid\":3")) << pending;

    // Names and ids pick the same tickets, across departments and within one.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> same = {
        {{"tickets", "--all", "--department", "technical SUPPORT"}, {"tickets", "--all", "--department", "3"}},
        {{"tickets", "--all", "--status", "open"}, {"tickets", "--all", "--status", "1"}},
        {{"tickets", "--all", "--department", "Technical Support", "--status", "Open"},
         {"tickets", "--all", "--department", "3", "--status", "1"}},
    };
    for (const auto& [byName, byId] : same) {
        const RunResult named = profile.Run(byName);
        ASSERT_EQ(named.status, 0) << named.err;
        EXPECT_FALSE(named.out.empty());
        EXPECT_EQ(named.out, profile.Run(byId).out) << byName.back();
    }
}

// Two staff members of one name: the name is refused, both are listed with their ids, and the id
// picks one.
TEST_F(QueueingEndToEnd, ANameTwoPeopleShareIsRefusedListingBoth) {
    TwoStaffMembersOfOneName();
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"bill", ticket, "--worked", "5", "--worker", "alex morgan"}, {"set", ticket, "owner", "Alex Morgan"}}) {
        const RunResult r = profile.Run(command);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "is the name of more than one: 1 Alex Morgan, 4 Alex Morgan; give the id instead"))
            << r.err;
    }
    EXPECT_EQ(profile.Run({"pending"}).out, "");
    EXPECT_EQ(profile.Run({"set", ticket, "owner", "4"}).status, 0);
}

// Each queueing command ends with one line saying what it queued; --quiet leaves it out.
TEST_F(QueueingEndToEnd, EachQueueingCommandSaysWhatItQueuedInOneLine) {
    struct Case {
        std::vector<std::string> command;
        std::string line;
    };
    const std::string queued = "; it goes with the next sync.\n";
    const Case cases[] = {
        {{"reply", ticket, "--text", "On its way"}, "Queued a reply to " + ticket + queued},
        {{"note", ticket, "--text", "Called back", "--user"}, "Queued a user note on " + ticket + queued},
        {{"forward", ticket, "--to", "lead@example.com", "--text", "FYI"},
         "Queued a forward of " + ticket + " to lead@example.com" + queued},
        {{"set", ticket, "priority", "high"}, "Queued a new priority for " + ticket + ", High" + queued},
        {{"bill", ticket, "--worked", "30", "--billable", "20"},
         "Queued billing entry 1 on " + ticket + ": 30 minutes worked, 20 billable, by Alex Morgan" + queued},
        {{"attachments", ticket}, "Queued a request for the attachments of " + ticket + queued},
        {{"--yes", "delete", ticket}, "Queued the deletion of " + ticket + queued},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.front());
        const RunResult r = profile.Run(c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.err.size(), c.line.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.line.size()), c.line) << r.err;
        EXPECT_EQ(r.err.find("Queued"), r.err.rfind("Queued")) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(profile.Run({"--yes", "delete", "--undo", ticket}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.front());
        std::vector<std::string> quiet{"--quiet", "--yes"};
        for (const std::string& word : c.command)
            if (word != "--yes") quiet.push_back(word);
        const RunResult r = profile.Run(quiet);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// Files are checked when they are named: an unreadable one, a folder or a picture that is no PNG
// is refused at once with its reason and nothing is queued; a PNG of another kind is kept converted.
TEST_F(QueueingEndToEnd, FilesAreCheckedWhenTheChangeIsQueued) {
    const fs::path folder = profile.Root() / "given";
    fs::create_directories(folder);
    const fs::path text = folder / "text.txt", closed = folder / "closed.txt", notPng = folder / "drawing.png",
                   rgba = folder / "rgba.png";
    std::ofstream(text) << "A reply from a file";
    std::ofstream(closed) << "Nobody may read this";
    std::ofstream(notPng) << "GIF89a, really";
    ::chmod(closed.c_str(), 0);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 2;
    png.height = 1;
    png.format = PNG_FORMAT_RGBA;
    const std::uint8_t pixels[] = {0, 0, 0, 255, 0, 0, 0, 0};
    ASSERT_TRUE(png_image_write_to_file(&png, rgba.c_str(), 0, pixels, 0, nullptr));

    struct Case {
        const char* what;
        std::vector<std::string> command;
        const char* said;
    };
    const Case refused[] = {
        {"a folder to attach", {"reply", ticket, "--text", "x", "--attach", folder.string()}, "--attach names a folder"},
        {"a missing file to attach", {"reply", ticket, "--text", "x", "--attach", (folder / "gone").string()},
         "No such file or directory"},
        {"a folder as the sketch", {"reply", ticket, "--text", "x", "--sketch", folder.string()},
         "--sketch names a folder"},
        {"no PNG as the sketch", {"reply", ticket, "--text", "x", "--sketch", notPng.string()},
         "is not a PNG image"},
        {"a folder as the text", {"note", ticket, "--text-file", folder.string()}, "--text-file names a folder"},
        {"a missing text file", {"note", ticket, "--text-file", (folder / "gone").string()}, "No such file or directory"},
    };
    auto refuse = [&](const Case& c, const RunResult& r) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, c.said)) << r.err;
        EXPECT_TRUE(Has(r.err, "nothing was queued")) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    };
    for (const Case& c : refused) refuse(c, profile.Run(c.command));

    // Root reads anything; without that power it is refused as anyone else would be.
    const std::vector<std::string> asOwnerOnly{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    const Case unreadable[] = {
        {"an unreadable file to attach", {"reply", ticket, "--text", "x", "--attach", closed.string()},
         "--attach cannot read '" },
        {"an unreadable sketch", {"reply", ticket, "--text", "x", "--sketch", closed.string()}, "--sketch cannot read '"},
        {"an unreadable text file", {"note", ticket, "--text-file", closed.string()}, "--text-file cannot read '"},
    };
    if (profile.RunThrough(asOwnerOnly, {"--version"}).status == 0) {
        for (const Case& c : unreadable) refuse(c, profile.RunThrough(asOwnerOnly, c.command));
    }
    EXPECT_EQ(profile.Run({"pending"}).out, "");

    RunResult r = profile.Run({"reply", ticket, "--text-file", text.string(), "--sketch", rgba.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "(its sketch converted to the form the window keeps)")) << r.err;
    r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(profile.Run({"pending"}).out, "");
}

// The server address is checked when it is set, and its scheme stored in lower case: an address
// typed in capitals synchronises.
TEST_F(QueueingEndToEnd, TheServerAddressIsCheckedWhenItIsSet) {
    const std::string url = server->Url();
    for (const char* wrong : {"ftp://desk.example.com/", "desk.example.com", "https://", "http:///desk", "http://a b/"}) {
        SCOPED_TRACE(wrong);
        const RunResult r = profile.Run({"config", "set", "url", wrong});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "is not an http:// or https:// address")) << r.err;
        EXPECT_TRUE(Has(profile.Run({"config", "show"}).out, "url\t" + url + "\n")) << "left as it was";
    }
    std::string shouted = url;
    for (std::size_t i = 0; i < shouted.find(':'); ++i) shouted[i] = static_cast<char>(std::toupper(shouted[i]));
    ASSERT_EQ(profile.Run({"config", "set", "url", shouted}).status, 0);
    EXPECT_TRUE(Has(profile.Run({"config", "show"}).out, "url\t" + url + "\n"));
    const RunResult r = profile.Run({"--yes", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace dvx::integration
