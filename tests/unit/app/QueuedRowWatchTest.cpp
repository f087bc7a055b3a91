#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "app/QueueDatabase.h"
#include "app/QueueTexts.h"
#include "app/QueuedRowWatch.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"

namespace DorvexMobile::test {
namespace {

constexpr std::int32_t kTicket = 103;

// What differs between the three kinds of text: a record with a given text, the same row as
// another program writes it, and how its text reads back.
struct ReplyKind {
    using Record = tagREPLY;
    static Record Make(const char16_t* text) { return {kTicket, text, u"", u""}; }
    static std::u16string Sql(const char16_t* text) {
        return u"REPLACE INTO replies VALUES(103,'" + std::u16string(text) + u"','','')";
    }
    static bool Queue(QueueDatabase& database, const Record& record) { return QueueReply(database, record); }
    static constexpr const char16_t* kTable = u"replies";
};

struct NoteKind {
    using Record = tagNEWNOTE;
    static Record Make(const char16_t* text) { return {kTicket, text, 0}; }
    static std::u16string Sql(const char16_t* text) {
        return u"REPLACE INTO newnotes VALUES(103,'" + std::u16string(text) + u"',0)";
    }
    static bool Queue(QueueDatabase& database, const Record& record) { return QueueNote(database, record); }
    static constexpr const char16_t* kTable = u"newnotes";
};

struct ForwardKind {
    using Record = tagFORWARD;
    static Record Make(const char16_t* text) { return {kTicket, u"a@example.com", text, false}; }
    static std::u16string Sql(const char16_t* text) {
        return u"REPLACE INTO forward VALUES(103,'a@example.com','" + std::u16string(text) + u"',0)";
    }
    static bool Queue(QueueDatabase& database, const Record& record) { return QueueForward(database, record); }
    static constexpr const char16_t* kTable = u"forward";
};

// The configured database, opened as a form opens it, and a second connection for another
// program (dorvex in a terminal, a synchronisation) writing into the same file.
template <typename Kind>
class QueuedRowWatchTest : public ::testing::Test {
protected:
    using Record = typename Kind::Record;

    void SetUp() override {
        const dvx::String path = DefaultDatabasePath();
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(WriteConfiguredPath(path));
        ASSERT_TRUE(database.Open(host));
        ASSERT_TRUE(other.Open(path));
    }

    void Elsewhere(const std::u16string& sql) { ASSERT_TRUE(other.Exec(sql.c_str())); }

    // The text of the row a save would replace unseen, or "none".
    std::u16string Replaced() {
        const std::optional<Record> row = watch.Replaced(database, kTicket);
        return row ? std::u16string(row->contents.View()) : u"none";
    }

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
    QueueDatabase database;
    dvx::SQLite other;
    QueuedRowWatch<Record> watch;
};

using Kinds = ::testing::Types<ReplyKind, NoteKind, ForwardKind>;
TYPED_TEST_SUITE(QueuedRowWatchTest, Kinds);

// dorvex shows nothing before it writes: whatever is queued for the ticket is news to it.
TYPED_TEST(QueuedRowWatchTest, ACommandThatShowedNothingLearnsOfAnyQueuedRow) {
    EXPECT_EQ(this->Replaced(), u"none");
    this->Elsewhere(TypeParam::Sql(u"from the window"));
    EXPECT_EQ(this->Replaced(), u"from the window");
}

// A form that loaded a row learns of another program's row written over it since, and of no other.
TYPED_TEST(QueuedRowWatchTest, AFormLearnsOnlyOfWhatAnotherProgramQueuedSinceItLoaded) {
    this->Elsewhere(TypeParam::Sql(u"loaded"));
    const auto loaded = TypeParam::Make(u"loaded");
    this->watch.Seen(&loaded);
    EXPECT_EQ(this->Replaced(), u"none");

    this->Elsewhere(TypeParam::Sql(u"from the terminal"));
    EXPECT_EQ(this->Replaced(), u"from the terminal");

    // Sent by a synchronisation meanwhile: nothing left to replace.
    this->Elsewhere(u"DELETE FROM " + std::u16string(TypeParam::kTable));
    EXPECT_EQ(this->Replaced(), u"none");
}

// What the form wrote itself is no news, and neither is the same row written again elsewhere.
TYPED_TEST(QueuedRowWatchTest, TheFormsOwnWriteIsNoNews) {
    this->watch.Seen(nullptr);
    const auto typed = TypeParam::Make(u"don't 'quote' me");
    ASSERT_TRUE(TypeParam::Queue(this->database, typed));
    this->watch.Seen(&typed);
    EXPECT_EQ(this->Replaced(), u"none");
    this->Elsewhere(TypeParam::Sql(u"don''t ''quote'' me"));
    EXPECT_EQ(this->Replaced(), u"none");
}

// A queue that cannot be read asks nothing: the write that follows says what is wrong.
TYPED_TEST(QueuedRowWatchTest, AnUnreadableQueueReportsNothing) {
    this->Elsewhere(TypeParam::Sql(u"from the terminal"));
    this->Elsewhere(u"DROP TABLE " + std::u16string(TypeParam::kTable));
    EXPECT_EQ(this->Replaced(), u"none");
    EXPECT_FALSE(TypeParam::Queue(this->database, TypeParam::Make(u"from the window")));
}

}  // namespace
}  // namespace DorvexMobile::test
