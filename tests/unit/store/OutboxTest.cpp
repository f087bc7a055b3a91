// The record of what uploads carried, and what a download shows of it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "StoreFixture.h"
#include "store/DownloadEvidence.h"
#include "store/OutboxFile.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

// Builds one entry per change kind with values that stress the encoding: a reply holding CRLF,
// quotes and a character outside the BMP, an empty note, a negative ticket id and the largest
// 32-bit one, and a recipient list with a separator. sentAt rises by one per entry, from
// 1700000000 to 1700000005, so a mix-up of entries shows. Entry 0 gets two look-alike ids, entry 5
// a display id and entry 3 the Accepted state; the rest keep their defaults.
std::vector<OutboxEntry> OneOfEachKind() {
    tagREPLY reply;
    reply.ticketid = 12;
    reply.contents = u"Two lines\r\nand 'quotes', \U0001F600";
    reply.filename = u"/home/me/report.pdf";
    tagNEWNOTE note;
    note.ticketid = 12;
    note.contents = u"";
    note.type = 1;
    tagBILLABLE billing;
    billing.ticketid = 12;
    billing.billingid = 3;
    billing.workerid = 7;
    billing.timespent = 45;
    billing.timebillable = 30;
    billing.notes = u"on site";
    tagPROPCHANGE property;
    property.ticketid = -5;
    property.data = 0;
    property.type = PROPERTY_OWNER;
    tagFORWARD forward;
    forward.ticketid = 2147483647;
    forward.fwdto = u"a@example.com; b@example.com";
    forward.contents = u"FYI";
    forward.quote = true;
    tagDELETE deletion;
    deletion.ticketid = 9;
    std::vector<OutboxEntry> entries;
    // Each tag struct converts to a PendingChange here, so one loop can wrap all six kinds in the
    // same OutboxEntry shape.
    for (const PendingChange& change : std::vector<PendingChange>{reply, note, billing, property, forward, deletion}) {
        OutboxEntry entry;
        entry.change = change;
        // entries.size() is the index the new entry is about to take, so entry i gets kSent-style
        // time 1700000000 + i.
        entry.sentAt = 1700000000 + static_cast<std::int64_t>(entries.size());
        entries.push_back(std::move(entry));
    }
    // 400000000000 is beyond 32 bits, so a read-back that narrowed look-alike ids would not
    // compare equal.
    entries[0].lookAlikes = {4, 400000000000};
    entries[5].displayId = u"XYZ-9";
    entries[3].state = OutboxState::Accepted;
    return entries;
}

// Compares every field that Save writes; SCOPED_TRACE tags any mismatch with the entry's index.
void ExpectSame(const std::vector<OutboxEntry>& read, const std::vector<OutboxEntry>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameChange(read[i].change, written[i].change));
        EXPECT_EQ(read[i].sentAt, written[i].sentAt);
        EXPECT_EQ(read[i].displayId, written[i].displayId);
        EXPECT_EQ(read[i].lookAlikes, written[i].lookAlikes);
        EXPECT_EQ(read[i].state, written[i].state);
    }
}

// Each test gets a fresh temporary directory; database_ names dm.db inside it, which need not
// exist for the outbox path to be derived from it.
class OutboxFileTest : public ::testing::Test {
protected:
    dvx::test::TempDir dir_;
    dvx::String database_ = dvx::String::FromUtf8((dir_ / "dm.db").string());
};

TEST_F(OutboxFileTest, ARecordReadsBackAsWrittenAndItsStatesChangeInPlace) {
    const std::vector<OutboxEntry> written = OneOfEachKind();
    OutboxFile file(database_);
    std::vector<OutboxEntry> read;
    // With no record on disk yet, Load reports None rather than Failed or Damaged.
    EXPECT_EQ(file.Load(read), OutboxFile::Loaded::None);
    ASSERT_TRUE(file.Save(written));
    EXPECT_EQ(file.Path().ToUtf8(), (dir_ / "dm.db.outbox").string());

    // A second OutboxFile on the same database reads what the first saved, so the record lives in
    // the file and not in the object.
    OutboxFile again(database_);
    ASSERT_EQ(again.Load(read), OutboxFile::Loaded::Read);
    ExpectSame(read, written);

    // The size is taken before MarkStates so the check below shows states are rewritten in place,
    // with no bytes added.
    const auto size = fs::file_size(file.Path().ToUtf8());
    read[1].state = OutboxState::Accepted;
    read[3].state = OutboxState::Settled;
    ASSERT_TRUE(again.MarkStates(read));
    EXPECT_EQ(fs::file_size(file.Path().ToUtf8()), size) << "the verdicts need no new space";
    std::vector<OutboxEntry> marked;
    // A fresh object reloads the file, proving the new states reached the disk.
    ASSERT_EQ(OutboxFile(database_).Load(marked), OutboxFile::Loaded::Read);
    ExpectSame(marked, read);

    // Saving an empty list removes the file, after which Load reports None again.
    ASSERT_TRUE(again.Save({}));
    EXPECT_FALSE(fs::exists(file.Path().ToUtf8()));
    EXPECT_EQ(again.Load(read), OutboxFile::Loaded::None);
}

// Saves through a symbolic link and checks the record's location and permission bits.
TEST_F(OutboxFileTest, TheRecordIsTheOwnersAloneAndFoundThroughASymbolicLink) {
    { std::ofstream(dir_ / "dm.db") << "a database"; }
    fs::create_directories(dir_ / "elsewhere");
    fs::create_symlink(dir_ / "dm.db", dir_ / "elsewhere" / "link.db");
    // The umask is cleared so the 0600 checked below comes from the code's own choice of mode, not
    // the process mask; it is restored before any assertion can return early.
    const mode_t before = ::umask(0);
    const bool saved = OutboxFile(dvx::String::FromUtf8((dir_ / "elsewhere" / "link.db").string())).Save(OneOfEachKind());
    ::umask(before);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "dm.db.outbox").c_str(), &info), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits too, so only owner read and
    // write may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::vector<OutboxEntry> read;
    EXPECT_EQ(OutboxFile(database_).Load(read), OutboxFile::Loaded::Read);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "link.db.outbox"));
}

// A record cut short or changed by something else is not trusted; one that cannot be read at all
// says why.
TEST_F(OutboxFileTest, ADamagedRecordIsToldApartFromAnUnreadableOne) {
    OutboxFile file(database_);
    ASSERT_TRUE(file.Save(OneOfEachKind()));
    const std::string path = file.Path().ToUtf8();
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each case rewrites the saved bytes: three dropped from the end, the low bit of the last byte
    // flipped, the byte at offset 22 replaced by 'X', a text of another file's form, and nothing
    // at all.
    const struct {
        const char* name;
        std::string content;
    } damages[] = {
        {"cut short", bytes.substr(0, bytes.size() - 3)},
        {"a changed text", bytes.substr(0, bytes.size() - 1) + char(bytes.back() ^ 1)},
        {"an unknown state", bytes.substr(0, 22) + 'X' + bytes.substr(23)},
        {"not a record", "SQLite format 3"},
        {"empty", ""},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.content; }
        std::vector<OutboxEntry> read;
        // Every kind of damage reads as Damaged, never None or Failed, and read stays empty, so no
        // part of a damaged record is handed out.
        EXPECT_EQ(file.Load(read), OutboxFile::Loaded::Damaged);
        EXPECT_TRUE(read.empty());
        // Modified() still reports a positive value after each damaged load.
        EXPECT_GT(file.Modified(), 0);
    }
    fs::remove(path);
    // A directory in the record's place cannot be read as a file: Load reports Failed and Error()
    // keeps the errno, EISDIR.
    fs::create_directory(path);
    std::vector<OutboxEntry> read;
    EXPECT_EQ(file.Load(read), OutboxFile::Loaded::Failed);
    EXPECT_EQ(file.Error(), EISDIR);
}

// What the download shows of a change sent at kSent. The database holds ticket 1 (department 2,
// status 3, priority 4, unassigned) and ticket 2, with posts, notes and billing entries dated
// around the send.
constexpr std::int64_t kSent = 1700000000;

// One row of the parameterised test: the change sent, the post ids the device already held, and
// the verdict DownloadShows must give.
struct ConfirmationCase {
    const char* name;
    PendingChange change;
    std::vector<std::int64_t> known;  // ids the device had when it sent
    Evidence expected;
};

tagREPLY Reply(std::int32_t ticket, const char16_t* text) {
    tagREPLY r;
    r.ticketid = ticket;
    r.contents = text;
    return r;
}
// Note, Billing and Property always aim at ticket 1, and Billing always uses billing id 1,
// matching the rows inserted in SetUp.
tagNEWNOTE Note(const char16_t* text, std::int32_t type) {
    tagNEWNOTE n;
    n.ticketid = 1;
    n.contents = text;
    n.type = type;
    return n;
}
tagBILLABLE Billing(std::int32_t worker, std::int32_t spent, std::int32_t billable, const char16_t* notes) {
    tagBILLABLE b;
    b.ticketid = 1;
    b.billingid = 1;
    b.workerid = worker;
    b.timespent = spent;
    b.timebillable = billable;
    b.notes = notes;
    return b;
}
tagPROPCHANGE Property(std::int32_t type, std::int32_t data) {
    tagPROPCHANGE p;
    p.ticketid = 1;
    p.type = type;
    p.data = data;
    return p;
}
tagDELETE Deletion(std::int32_t ticket) {
    tagDELETE d;
    d.ticketid = ticket;
    return d;
}
// Forward's quote flag keeps the struct's default; the forward case only checks that such a change
// is Unknowable.
tagFORWARD Forward() {
    tagFORWARD f;
    f.ticketid = 1;
    f.fwdto = u"lead@example.com";
    f.contents = u"FYI";
    return f;
}

// Lets gtest print a failing parameter by its case name instead of dumping raw bytes.
void PrintTo(const ConfirmationCase& c, std::ostream* os) { *os << c.name; }

class ConfirmationTest : public dvx::test::StoreTest, public ::testing::WithParamInterface<ConfirmationCase> {
protected:
    // Times are set relative to kSent: after is 5 seconds later, before 120 seconds earlier, old
    // one day (86400 s) earlier. Post 11 is stored with a bare LF through char(10), so a reply
    // sent with CRLF can be tested against it.
    void SetUp() override {
        StoreTest::SetUp();
        const std::string after = std::to_string(kSent + 5), before = std::to_string(kSent - 120),
                          old = std::to_string(kSent - 86400);
        const std::string sql =
            "INSERT INTO tickets (ticketid,ticketdisplayid,departmentid,ticketstatusid,priorityid,ownerstaffid) "
            "VALUES (1,'ABC-1',2,3,4,0),(2,'ABC-2',2,3,4,7);"
            "INSERT INTO ticketposts (ticketid,ticketpostid,dateline,contents) VALUES "
            "(1,10," + old + ",'Thanks'),(1,11," + after + ",'Fixed it' || char(10) || 'bye'),"
            "(1,12," + before + ",'Rebooted'),(2,20," + after + ",'On the other ticket');"
            "INSERT INTO notes (ticketid,ticketnoteid,dateline,contents,type) VALUES "
            "(1,30," + after + ",'Called back','ticket'),(1,31," + after + ",'VIP customer','user');"
            "INSERT INTO billing (ticketid,timetrackid,dateline,creatorname,timespent,timebillable,notes) VALUES "
            "(1,40," + after + ",'Ann Worker',45,30,'on site');";
        ASSERT_TRUE(db_.Exec(dvx::String::FromUtf8(sql)));
    }
    // Billing rows in the download carry only a creator name, so worker ids are mapped to names
    // here; worker 9 is absent, so its entry cannot be matched.
    const StaffNames staff_{{7, u"Ann Worker"}, {8, u"Bob Other"}};
};

TEST_P(ConfirmationTest, OnlyARealMatchCountsAsShown) {
    const ConfirmationCase& c = GetParam();
    // evidence starts as Shown, so a case expecting NotShown proves DownloadShows wrote the
    // verdict rather than leaving it untouched.
    Evidence evidence = Evidence::Shown;
    ASSERT_TRUE(DownloadShows(db_, c.change, kSent, c.known, staff_, evidence));
    EXPECT_EQ(evidence, c.expected);
}

// The cases trace the rules: "Fixed it\r\nbye" matches the stored LF text; "Rebooted", 120 s
// before the send, still counts, but "Thanks", a day old, does not; known id 12 rules out post 12;
// a trailing space or another ticket breaks a match; priority 2 fails because ticket 1 carries
// priority 4, not its department number 2; ticket 3, absent, confirms its deletion.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmationTest,
    ::testing::Values(
        ConfirmationCase{"ReplyPostedSinceTheSend", Reply(1, u"Fixed it\r\nbye"), {}, Evidence::Shown},
        ConfirmationCase{"ReplyTextEqualButOlderThanTheSend", Reply(1, u"Thanks"), {}, Evidence::NotShown},
        ConfirmationCase{"ReplyDatedJustBeforeTheSendByTheServersClock", Reply(1, u"Rebooted"), {}, Evidence::Shown},
        ConfirmationCase{"ReplyTheDeviceAlreadyHad", Reply(1, u"Rebooted"), {12}, Evidence::NotShown},
        ConfirmationCase{"ReplySameTextOnAnotherTicket", Reply(1, u"On the other ticket"), {}, Evidence::NotShown},
        ConfirmationCase{"ReplyDifferingByASpace", Reply(1, u"Fixed it\nbye "), {}, Evidence::NotShown},
        ConfirmationCase{"NoteAmongTheNotes", Note(u"Called back", 0), {}, Evidence::Shown},
        ConfirmationCase{"NoteOfTheOtherKind", Note(u"Called back", 1), {}, Evidence::NotShown},
        ConfirmationCase{"UserNoteAmongTheNotes", Note(u"VIP customer", 1), {}, Evidence::Shown},
        ConfirmationCase{"BillingEntryTheSame", Billing(7, 45, 30, u"on site"), {}, Evidence::Shown},
        ConfirmationCase{"BillingEntryOfAnotherWorker", Billing(8, 45, 30, u"on site"), {}, Evidence::NotShown},
        ConfirmationCase{"BillingEntryOtherTimeSpent", Billing(7, 46, 30, u"on site"), {}, Evidence::NotShown},
        ConfirmationCase{"BillingEntryOtherTimeBillable", Billing(7, 45, 29, u"on site"), {}, Evidence::NotShown},
        ConfirmationCase{"BillingEntryOtherNotes", Billing(7, 45, 30, u"on-site"), {}, Evidence::NotShown},
        ConfirmationCase{"BillingEntryOfAWorkerTheLoginDoesNotName", Billing(9, 45, 30, u"on site"), {},
                         Evidence::NotShown},
        ConfirmationCase{"StatusTheTicketCarries", Property(PROPERTY_STATUS, 3), {}, Evidence::Shown},
        ConfirmationCase{"StatusTheTicketDoesNotCarry", Property(PROPERTY_STATUS, 4), {}, Evidence::NotShown},
        ConfirmationCase{"UnassignedAsTheTicketIs", Property(PROPERTY_OWNER, 0), {}, Evidence::Shown},
        ConfirmationCase{"PriorityOfTheDepartmentsNumber", Property(PROPERTY_PRIORITY, 2), {}, Evidence::NotShown},
        ConfirmationCase{"DeletionOfATicketThatIsGone", Deletion(3), {}, Evidence::Shown},
        ConfirmationCase{"DeletionOfATicketStillThere", Deletion(2), {}, Evidence::NotShown},
        ConfirmationCase{"Forward", Forward(), {}, Evidence::Unknowable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DorvexMobile::test
