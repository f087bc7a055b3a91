/*
 * Tests parsing the login answer through the shared XML manager, and saving that answer to disk
 * and rebuilding from it. RecordingTree stands in for the department tree view. It logs each call
 * as a line of text, tracks lock nesting so tests can see every Lock paired with an Unlock, and
 * can refuse one kind of node or set a cancel event. LoginTest installs that tree in the manager
 * and clears the manager around each test; Parse holds the manager lock for exactly one ParseLogin
 * call. LoginStorageTest adds an isolated profile and a scripted host, so the saved file and any
 * message boxes stay inside the test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "core/Event.h"
#include "core/Paths.h"
#include "exchange/DepartmentTree.h"
#include "exchange/LoginStorage.h"
#include "exchange/XMLMgr.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

// Records what a login does to the tree, one line per call.
class RecordingTree : public DepartmentTree {
public:
    std::vector<std::string> calls;
    int depth = 0;
    int maxDepth = 0;
    const char* refuse = nullptr;  // "department" or "status": that kind of node fails to add
    dvx::Event* cancelOnDepartment = nullptr;  // signalled when the first department is added

    // depth counts the current nesting and maxDepth the deepest reached. Tests expect depth back
    // at 0 after every parse, including failed and canceled ones.
    void Lock() override { maxDepth = std::max(maxDepth, ++depth); }
    void Unlock() noexcept override { --depth; }
    void Clear() override { calls.push_back("clear"); }
    bool AddRoot() override {
        calls.push_back("root");
        return true;
    }
    bool AddDepartment(const tagTREEDEPARTMENT& d) override {
        calls.push_back("department " + d.title.ToUtf8() + " " + std::to_string(d.departmentid) +
                        (d.isnew ? " new" : ""));
        // The event is set on every department added. The cancel test shows the parse stopping
        // after the first one.
        if (cancelOnDepartment) cancelOnDepartment->Set();
        // Adding fails only when refuse names "department"; a null refuse accepts every node.
        return !refuse || std::string(refuse) != "department";
    }
    bool AddStatus(const tagTREESTATUS& s) override {
        calls.push_back("status " + s.departmenttitle.ToUtf8() + "/" + std::to_string(s.departmentid) + " " +
                        s.title.ToUtf8() + " " + std::to_string(s.count) + " " + std::to_string(s.ticketstatusid) +
                        (s.isnew ? " new" : "") + (s.iscached ? " cached" : ""));
        return !refuse || std::string(refuse) != "status";
    }
    void ShowSelection() override { calls.push_back("show"); }
};

// Builds a CDATA section by literal concatenation. Because the first piece of each string carries
// the u prefix, the whole joined literal is UTF-16.
#define CD(v) "<![CDATA[" v "]]>"

// Covers the parser's edge cases in one answer: a status listed before its department's title,
// flag values "yes", "true" and "01", a title with & and quotes, a five-digit colour, a staff
// entry without staffid, and an email split over two CDATA sections so that its text contains ]]>.
const char16_t* const kAnswer =
    u"<kayako>\n"
    u" <sessionid>" CD("s3ss") "</sessionid>\n"
    u" <version>" CD("3.1") "</version>\n"
    u" <staffid>" CD("7") "</staffid>\n"
    u" <tree>\n"
    u"  <department><status><title>" CD("Open") "</title><count>" CD("3") "</count>"
    u"<ticketstatusid>" CD("1") "</ticketstatusid><isnew>" CD("1") "</isnew><iscached>" CD("1") "</iscached></status>"
    u"<title>" CD("Sales") "</title><isnew>" CD("0") "</isnew><departmentid>" CD("2") "</departmentid>"
    u"<status><title>" CD("Closed") "</title><count>" CD("0") "</count><ticketstatusid>" CD("3") "</ticketstatusid>"
    u"<isnew>" CD("yes") "</isnew><iscached>" CD("true") "</iscached></status></department>\n"
    u"  <department><title>" CD("Support") "</title><departmentid>" CD("4") "</departmentid><isnew>" CD("1") "</isnew></department>\n"
    u" </tree>\n"
    u" <department><departmentid>" CD("2") "</departmentid><title>" CD("Sales & 'Co'") "</title><isassigned>" CD("1") "</isassigned></department>\n"
    u" <status><ticketstatusid>" CD("1") "</ticketstatusid><title>" CD("Open") "</title><statuscolor>" CD("#FF8000") "</statuscolor></status>\n"
    u" <department><departmentid>" CD("4") "</departmentid><title>" CD("Support") "</title><isassigned>" CD("01") "</isassigned></department>\n"
    u" <priority><priorityid>" CD("9") "</priorityid><title>" CD("High") "</title><prioritycolor>" CD("#00ff7") "</prioritycolor></priority>\n"
    u" <staff><staffid>" CD("7") "</staffid><fullname>" CD("Ann \u00c5berg") "</fullname><email>" CD("ann]]") CD(">@example.org") "</email></staff>\n"
    u" <staff><fullname>" CD("Bo") "</fullname></staff>\n"
    u"</kayako>";

class LoginTest : public ::testing::Test {
protected:
    // The manager is process-wide, so each test starts from a cleared manager that points at this
    // test's tree. TearDown detaches the tree before the fixture destroys it.
    void SetUp() override {
        XMLMgrLock mgr;
        mgr->Clear();
        mgr->SetDepartmentTree(&tree);
    }
    void TearDown() override {
        XMLMgrLock mgr;
        mgr->Clear();
        mgr->SetDepartmentTree(nullptr);
    }
    // The lock is held only for the parse, so the test can take it again afterwards to read the
    // store.
    bool Parse(std::u16string_view text, const dvx::Event* cancel = nullptr) {
        XMLMgrLock mgr;
        return mgr->ParseLogin(text, status, cancel);
    }

    RecordingTree tree;
    SyncStatus status;
};

TEST_F(LoginTest, AnswerFillsTheStoreAndTheTree) {
    // A failed status is set first, to show that a successful parse resets both the outcome and
    // the title.
    status.SetFailed("x", 1, 5, u"stale", u"stale");
    ASSERT_TRUE(Parse(kAnswer)) << status.Describe().ToUtf8();
    EXPECT_EQ(status.outcome, kSyncSucceeded);
    EXPECT_EQ(status.title, u"");

    XMLMgrLock mgr;
    EXPECT_EQ(mgr->SessionId(), u"s3ss");
    EXPECT_EQ(mgr->Version(), u"3.1");
    EXPECT_EQ(mgr->StaffId(), 7);

    ASSERT_EQ(mgr->Departments().size(), 2u);
    EXPECT_EQ(mgr->Departments()[0].departmentid, 2);
    EXPECT_EQ(mgr->Departments()[0].title, u"Sales & 'Co'");
    EXPECT_TRUE(mgr->Departments()[0].isassigned);
    EXPECT_EQ(mgr->Departments()[1].departmentid, 4);
    EXPECT_FALSE(mgr->Departments()[1].isassigned) << "\"01\" is not \"1\"";

    ASSERT_EQ(mgr->Statuses().size(), 1u);
    // "#FF8000" has red FF, green 80 and blue 00. Stored with red in the lowest byte, that is
    // 0x0080FF, which equals 0x80FF.
    EXPECT_EQ(mgr->Statuses()[0].statuscolor, 0x80FFu) << "red in the lowest byte";
    ASSERT_EQ(mgr->Priorities().size(), 1u);
    EXPECT_EQ(mgr->Priorities()[0].priorityid, 9);
    // "#00ff7" has five digits: red 00, green ff, and blue from "7" alone. That gives 0x07FF00.
    EXPECT_EQ(mgr->Priorities()[0].prioritycolor, 0x07FF00u) << "a short colour reads no further than its text";

    ASSERT_EQ(mgr->StaffMembers().size(), 2u);
    EXPECT_EQ(mgr->StaffMembers()[0].fullname, u"Ann \u00c5berg");
    EXPECT_EQ(mgr->StaffMembers()[0].email, u"ann]]>@example.org") << "a value split across sections is read whole";
    EXPECT_EQ(mgr->StaffMembers()[1].staffid, -1) << "a missing element leaves the default";

    // Statuses are added after their department, even though Open comes before Sales's title in
    // the XML. Closed has isnew "yes" and iscached "true", yet neither flag shows, so only "1"
    // reads as true.
    const std::vector<std::string> expected = {
        "clear",
        "root",
        "department Sales 2",
        "status Sales/2 Open 3 1 new cached",
        "status Sales/2 Closed 0 3",
        "department Support 4 new",
        "show",
    };
    EXPECT_EQ(tree.calls, expected);
    EXPECT_EQ(tree.depth, 0) << "the tree's lock is left";
}

TEST_F(LoginTest, MinimalAnswerLeavesEmptyListsAndARootOnlyTree) {
    // The staff id 12 lies outside CDATA, so it becomes 0, not the -1 that a missing element
    // leaves. An empty tree still gives clear, root and show.
    ASSERT_TRUE(Parse(u"<r><sessionid>" CD("a") "</sessionid><version>" CD("1") "</version><staffid>12</staffid><tree/></r>"));
    XMLMgrLock mgr;
    EXPECT_EQ(mgr->StaffId(), 0) << "a value outside CDATA reads as empty";
    EXPECT_TRUE(mgr->Departments().empty());
    EXPECT_TRUE(mgr->Statuses().empty());
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"clear", "root", "show"}));
}

TEST_F(LoginTest, Failures) {
    struct Case {
        const char* what;
        const char16_t* text;
        const char* refuse;
        const char16_t* title;
        const char16_t* detail;  // null: only its start is checked
        const char* detailStart;
    } cases[] = {
        {"not XML", u"<r><sessionid>", nullptr, u"Failed to parse XML", nullptr, "XML Error #"},
        {"no session", u"<r><version/><staffid/><tree/></r>", nullptr, u"Failed to parse XML",
         u"Couldn't find <sessionid> node.", nullptr},
        {"no version", u"<r><sessionid/><staffid/><tree/></r>", nullptr, u"Failed to parse XML",
         u"Couldn't find <version> node.", nullptr},
        {"no staff id", u"<r><sessionid/><version/><tree/></r>", nullptr, u"Failed to parse XML",
         u"Couldn't find <staffid> node.", nullptr},
        {"no tree", u"<r><sessionid/><version/><staffid/></r>", nullptr, u"Failed to parse XML",
         u"Couldn't find <tree> node.", nullptr},
        {"tree refuses a department", kAnswer, "department", u"An internal error occurred.",
         u"Failed to add a department to the tree view.", nullptr},
        {"tree refuses a status", kAnswer, "status", u"An internal error occurred.",
         u"Failed to add a status to the tree view.", nullptr},
    };
    // The fixture's tree and status carry over between iterations, so refuse and status are reset
    // for each case. The first case is cut-off XML, so only the start of the parser's message is
    // fixed. The next four each drop one required node, and the last two make the tree refuse a
    // node kind partway through building.
    for (const Case& c : cases) {
        tree.refuse = c.refuse;
        status = SyncStatus();
        EXPECT_FALSE(Parse(c.text)) << c.what;
        EXPECT_EQ(status.outcome, kSyncFailed) << c.what;
        EXPECT_EQ(status.title, c.title) << c.what;
        // rfind(prefix, 0) returns 0 only when detail begins with the prefix.
        if (c.detail) EXPECT_EQ(status.detail, c.detail) << c.what;
        else EXPECT_EQ(status.detail.ToUtf8().rfind(c.detailStart, 0), 0u) << c.what << ": " << status.detail.ToUtf8();
        // The tree's lock must be released even when adding a node fails partway through.
        EXPECT_EQ(tree.depth, 0) << c.what;
    }
}

TEST_F(LoginTest, CancelBeforeReadingLeavesStoreAndTreeAlone) {
    ASSERT_TRUE(Parse(kAnswer));
    // The log is emptied so that any call the second parse makes would show up.
    tree.calls.clear();
    // The event starts set, so the parse is canceled before it reads anything. It still returns
    // true, and the earlier session and departments survive.
    dvx::Event cancel(true);
    EXPECT_TRUE(Parse(u"<r><sessionid>" CD("other") "</sessionid><version/><staffid/><tree/></r>", &cancel));
    EXPECT_EQ(status.outcome, kSyncCanceled);
    EXPECT_EQ(status.title, u"The operation was canceled.");
    EXPECT_TRUE(tree.calls.empty());
    XMLMgrLock mgr;
    EXPECT_EQ(mgr->SessionId(), u"s3ss");
    EXPECT_EQ(mgr->Departments().size(), 2u);
}

TEST_F(LoginTest, CancelWhileTheTreeIsBuiltStopsAtTheNextNodeAndLeavesItsLock) {
    dvx::Event cancel;
    tree.cancelOnDepartment = &cancel;
    // The cancel is noticed after the first department is added and before its statuses, and the
    // tree's lock is still released.
    EXPECT_TRUE(Parse(kAnswer, &cancel));
    EXPECT_EQ(status.outcome, kSyncCanceled);
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"clear", "root", "department Sales 2"}));
    EXPECT_EQ(tree.depth, 0);
}

class LoginStorageTest : public LoginTest {
protected:
    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
};

TEST_F(LoginStorageTest, SavedAnswerIsUtf16WithMarkAndRebuildsTheStore) {
    ASSERT_TRUE(SaveLoginXML(kAnswer));
    std::ifstream in(LoginXMLPath().ToUtf8(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    // Expected start: the FF FE byte-order mark, then '<' as one little-endian UTF-16 unit.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_EQ(bytes.size(), 2 + 2 * std::u16string_view(kAnswer).size()) << "no terminating zero";

    // Parses the stored file into the manager and rebuilds the tree through the installed
    // RecordingTree. On success the host shows no box.
    RebuildLoginFromStorage(host);
    EXPECT_TRUE(host.Boxes().empty());
    XMLMgrLock mgr;
    EXPECT_EQ(mgr->SessionId(), u"s3ss");
    EXPECT_EQ(mgr->StaffMembers().size(), 2u);
    EXPECT_EQ(tree.calls.back(), "show");
}

TEST_F(LoginStorageTest, StartWithoutStoredAnswerIsSilent) {
    // With no saved file, the rebuild shows nothing and the staff id keeps its -1 default.
    RebuildLoginFromStorage(host);
    EXPECT_TRUE(host.Boxes().empty());
    XMLMgrLock mgr;
    EXPECT_EQ(mgr->StaffId(), -1);
}

TEST_F(LoginStorageTest, DamagedStoredAnswerIsReportedAndStartUpGoesOn) {
    ASSERT_TRUE(SaveLoginXML(u"<r><sessionid>"));
    RebuildLoginFromStorage(host);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Error");
    // A damaged file gives one "Error" box. Its text is the failure title, a newline, then "Error:
    // " followed by the parser's detail.
    EXPECT_EQ(boxes[0].text.ToUtf8().rfind("Failed to parse XML\nError: XML Error #", 0), 0u) << boxes[0].text.ToUtf8();
}

// A write that fails partway (here a file-size limit standing in for a full disk) must leave the
// stored login as it was, and leave nothing else behind.
TEST_F(LoginStorageTest, FailedWriteKeepsThePreviousStoredAnswer) {
    ASSERT_TRUE(SaveLoginXML(kAnswer));
    const auto stored = [] {
        std::ifstream in(LoginXMLPath().ToUtf8(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = stored();
    // larger has as many UTF-16 units as the stored file has bytes, so it would need about twice
    // the stored size, far past the 64-byte limit set below.
    const std::u16string larger(before.size(), u'x');

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring
    // the signal makes the write fail with an error instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveLoginXML(larger);
    // The limit and the handler are restored right after the save, so the checks below and later
    // tests run without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(stored() == before) << "the previous answer was damaged";
    std::error_code error;
    const std::filesystem::path folder(dvx::DataDirectory().ToUtf8());
    // Exactly one entry must remain in the data directory; a leftover temporary file would raise
    // the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder, error), {}), 1) << "no temporary file left";

    // The kept file still parses, so starting from it shows no box.
    RebuildLoginFromStorage(host);
    EXPECT_TRUE(host.Boxes().empty());
}

}  // namespace
}  // namespace DorvexMobile
