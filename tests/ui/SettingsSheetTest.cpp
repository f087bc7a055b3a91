/*
 * Tests the five-page settings sheet: loading stored settings into its pages, checking a page when
 * its tab is left or Done is pressed, and writing only what each page stores. Before each test the
 * fixture writes a server address, a user name and a password digest, then opens a fresh sheet
 * over a LocalDesk whose scripted host records message boxes and hands out queued answers. Results
 * are read back from the settings file's text and through the settings key. Parameterised suites
 * pair typed values with the expected refusal text and focused field; the last fixture opens the
 * sheet from the main window by each of its routes.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontDatabase>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DialogDriver.h"
#include "UiTestSupport.h"
#include "core/Paths.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/DatabasePage.h"
#include "settings/DisplayPage.h"
#include "settings/GeneralPage.h"
#include "settings/MiscPage.h"
#include "settings/SettingsIds.h"
#include "settings/SettingsSheet.h"
#include "widgets/SoftKeyBar.h"
#include "settings/TicketsPage.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "widgets/Text.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/UserMessage.h"
#include "store/DatabaseLifecycle.h"

namespace DorvexMobile::test {
namespace {

using dvx::MessageAnswer;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that can't be opened gives an empty string.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value lines of the settings file by name: "\"url\"" -> the whole line.
std::map<std::string, std::string> SettingsLines() {
    // Keeps only lines that start with a quote, keyed by the text before the first '='; a line
    // without '=' is keyed by the whole line, and a later line with the same name replaces an
    // earlier one.
    std::map<std::string, std::string> lines;
    std::istringstream text(FileText(dvx::SettingsFilePath().ToUtf8()));
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] == '"') lines[line.substr(0, line.find('='))] = line;
    return lines;
}

// Gives "<missing>" when the key won't open or the name can't be read, so comparing it with a
// stored value fails visibly.
std::string Text(const char16_t* name) {
    dvx::RegistryKey key;
    dvx::String value;
    return key.Open() && key.ReadString(name, value) ? value.ToUtf8() : "<missing>";
}

// The same value is ReadNumber's fallback and the result when the key won't open; tests compare
// against it to mean no number was stored.
std::uint32_t Number(const char16_t* name) {
    dvx::RegistryKey key;
    return key.Open() ? key.ReadNumber(name, 0xDEADBEEF) : 0xDEADBEEF;
}

class SettingsSheetTest : public ::testing::Test {
protected:
    // The digest written here is the one the General cases expect to survive when no password is
    // typed or the page refuses.
    void SetUp() override {
        dvx::Settings::WriteString(dvx::Settings::kServerUrl, u"http://help.example.com/");
        dvx::Settings::WriteString(dvx::Settings::kUserName, u"dana");
        dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, u"5f933566e6a228758725650790720349");
    }
    // Replaces any earlier sheet, destroying it; the Misc test opens twice to see what a fresh
    // sheet loads.
    SettingsSheet& Open() {
        sheet = std::make_unique<SettingsSheet>(nullptr, desk.host, nullptr);
        sheet->resize(480, 800);
        sheet->show();
        return *sheet;
    }
    // Takes the page at index and casts it to the given page type; index and type must name the
    // same page.
    template <typename Page>
    Page& P(int index) {
        return *dynamic_cast<Page*>(sheet->Page(index));
    }
    GeneralPage& General() { return P<GeneralPage>(SettingsSheet::kGeneral); }
    DisplayPage& Display() { return P<DisplayPage>(SettingsSheet::kDisplay); }
    DatabasePage& Database() { return P<DatabasePage>(SettingsSheet::kDatabase); }
    TicketsPage& Tickets() { return P<TicketsPage>(SettingsSheet::kTickets); }
    MiscPage& Misc() { return P<MiscPage>(SettingsSheet::kMisc); }
    // Switches tabs as a tap on the tab does.
    void Tap(int index) { sheet->Tabs()->setCurrentIndex(index); }
    // True when the sheet hid, meaning every page accepted; a refusing page keeps it visible.
    bool Done() {
        sheet->Dispatch(SettingsIds::Command::Ok);
        return !sheet->isVisible();
    }
    // An empty string when no box has been shown yet.
    std::u16string LastBox() const {
        const auto boxes = desk.host.Boxes();
        return boxes.empty() ? u"" : std::u16string(boxes.back().text.View());
    }
    std::u16string LastTitle() const {
        const auto boxes = desk.host.Boxes();
        return boxes.empty() ? u"" : std::u16string(boxes.back().title.View());
    }

    // Declared before sheet, so the sheet is destroyed before the desk its host belongs to.
    LocalDesk desk;
    std::unique_ptr<SettingsSheet> sheet;
};

TEST_F(SettingsSheetTest, FivePagesWithTheirTabsAtTheBottomAndDone) {
    Open();
    QStringList tabs, names;
    for (int i = 0; i < sheet->Tabs()->count(); ++i) tabs << sheet->Tabs()->tabText(i);
    for (int i = 0; i < SettingsSheet::kPageCount; ++i) names << sheet->Page(i)->objectName();
    EXPECT_EQ(tabs.join("|"), "General|Display|Database|Tickets|Misc");
    // Each page and the soft-key bar carry a fixed object name, and the same id form names the
    // focused field in the refusal tests.
    EXPECT_EQ(names.join("|"), "id107|id159|id120|id147|id212");
    EXPECT_EQ(sheet->Tabs()->shape(), QTabBar::RoundedSouth);
    // The tab bar's top edge is in the lower half of the sheet.
    EXPECT_GT(sheet->Tabs()->mapTo(sheet.get(), QPoint(0, 0)).y(), sheet->height() / 2);
    ASSERT_NE(sheet->Keys()->Key(SettingsIds::Command::Ok), nullptr);
    EXPECT_EQ(sheet->Keys()->Key(SettingsIds::Command::Ok)->text(), "Done");
    EXPECT_EQ(sheet->Keys()->objectName(), "id155");
    EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kGeneral);
    // Loaded from the settings; the password is never shown.
    EXPECT_EQ(General().Url()->text(), "http://help.example.com/");
    EXPECT_EQ(General().UserName()->text(), "dana");
    // A digest is stored, yet the field starts empty and masks what is typed.
    EXPECT_TRUE(General().Password()->text().isEmpty());
    EXPECT_EQ(General().Password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Database().Location()->text(), ToQString(DefaultDatabasePath()));
    EXPECT_EQ(Tickets().PostsPerPage()->text(), "5");
    EXPECT_EQ(Tickets().MaximumFileSize()->text(), "500000");
    EXPECT_EQ(Tickets().SaveLocation()->text(), ToQString(dvx::DataDirectory()));
    EXPECT_TRUE(Tickets().SaveLocation()->isReadOnly());
    // IPM is 0 on every freshly loaded page; the tests below see it turn 1 after an edit and back
    // to 0 once the page has stored its values.
    for (int i = 0; i < SettingsSheet::kPageCount; ++i) EXPECT_EQ(sheet->Page(i)->property("IPM").toInt(), 0) << i;
}

// The settings are changed after the sheet loaded them and the snapshot is taken after those
// writes, so any page that wrote on Done would show as a changed line.
TEST_F(SettingsSheetTest, DoneWithoutEditsStoresOnlyTheDatabaseTicketAndExitValues) {
    Open();
    // Changed behind the sheet's back: whatever a page writes overwrites these.
    dvx::Settings::WriteString(dvx::Settings::kServerUrl, u"http://elsewhere.example.com/");
    dvx::Settings::WriteString(dvx::Settings::kFontFace, u"Somebody Else's Font");
    dvx::Settings::WriteString(dvx::Settings::kDatabasePath, u"/somewhere/else.db");
    const auto before = SettingsLines();
    ASSERT_TRUE(Done());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    auto after = SettingsLines();
    // General and Display wrote nothing.
    EXPECT_EQ(after["\"url\""], before.at("\"url\""));
    EXPECT_EQ(after["\"un\""], before.at("\"un\""));
    EXPECT_EQ(after["\"pass\""], before.at("\"pass\""));
    EXPECT_EQ(after["\"font_f\""], before.at("\"font_f\""));
    // A count of 0 means none of the font size, bold and italic lines exist in the file.
    EXPECT_EQ(after.count("\"font_s\"") + after.count("\"font_b\"") + after.count("\"font_i\""), 0u);
    // Database, Tickets and Misc stored what they show.
    EXPECT_EQ(Text(dvx::Settings::kDatabasePath), DefaultDatabasePath().ToUtf8());
    EXPECT_EQ(Number(dvx::Settings::kPostsPerPage), 5u);
    EXPECT_EQ(Number(dvx::Settings::kMaxAttachment), 500000u);
    EXPECT_EQ(Text(dvx::Settings::kAttachmentPath), dvx::DataDirectory().ToUtf8());
    // Both Misc values are stored as 1, matching its two boxes, which start ticked.
    EXPECT_EQ(Number(dvx::Settings::kExitLeaves), 1u);
    EXPECT_EQ(Number(dvx::Settings::kAskBeforeExit), 1u);
    EXPECT_TRUE(desk.host.Boxes().empty());
}

// One General page row: the fields typed, the expected refusal, and the digest expected
// afterwards.
struct GeneralCase {
    const char* name;
    const char* url;
    const char* user;
    const char* password;
    const char16_t* box;     // the refusal, or null
    int faultyField;         // control id of the focused field after a refusal
    const char* storedPass;  // the digest afterwards
};

class GeneralPageTest : public SettingsSheetTest, public ::testing::WithParamInterface<GeneralCase> {};

// Leaving the tab makes the page check itself. A refusal keeps General in front with an Error box,
// focuses the faulty field and writes nothing; acceptance stores the address and user name and
// clears IPM.
TEST_P(GeneralPageTest, ValidatesAndStoresOnlyTheDigest) {
    const GeneralCase& c = GetParam();
    Open();
    General().Url()->setText(QString::fromUtf8(c.url));
    General().UserName()->setText(QString::fromUtf8(c.user));
    General().Password()->setText(QString::fromUtf8(c.password));
    EXPECT_EQ(General().property("IPM").toInt(), 1);
    Tap(SettingsSheet::kDisplay);
    if (c.box) {
        EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kGeneral);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), SettingsSheet::kGeneral);
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_EQ(LastTitle(), u"Error");
        ASSERT_NE(General().FaultyField(), nullptr);
        EXPECT_EQ(General().FaultyField()->objectName(), QStringLiteral("id%1").arg(c.faultyField));
        EXPECT_EQ(sheet->focusWidget(), General().FaultyField());
        EXPECT_EQ(Text(dvx::Settings::kServerUrl), "http://help.example.com/");  // nothing written
        EXPECT_EQ(General().property("IPM").toInt(), 1);
    } else {
        EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kDisplay);
        EXPECT_EQ(Text(dvx::Settings::kServerUrl), c.url);
        EXPECT_EQ(Text(dvx::Settings::kUserName), c.user);
        EXPECT_EQ(General().property("IPM").toInt(), 0);
    }
    EXPECT_EQ(Text(dvx::Settings::kPasswordDigest), c.storedPass);
    // Skipped for an empty password, since searching for an empty string always finds it at
    // position 0.
    if (*c.password) {
        EXPECT_EQ(FileText(dvx::SettingsFilePath().ToUtf8()).find(c.password), std::string::npos);
    }
}

// The refused cases type a password yet keep the old digest, because a refusing page stores
// nothing; each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralPageTest,
    ::testing::Values(GeneralCase{"emptyPasswordKeepsTheDigest", "https://desk.example.org/", "eve", "", nullptr, 0,
                                  "5f933566e6a228758725650790720349"},
                      // The digest of the password's UTF-8 bytes.
                      GeneralCase{"typedPasswordStoredAsDigest", "https://desk.example.org/", "eve",
                                  "p\xC3\xA4sswort\xE2\x82\xAC", nullptr, 0, "72334fd87f8cc32c6f69e5c84a90b8f4"},
                      GeneralCase{"emptyUrlRefused", "", "eve", "secret", u"You must enter a URL.",
                                  SettingsIds::Control::ServerUrl, "5f933566e6a228758725650790720349"},
                      GeneralCase{"emptyUserRefused", "https://desk.example.org/", "", "secret",
                                  u"You must enter a user name.", SettingsIds::Control::UserName,
                                  "5f933566e6a228758725650790720349"}),
    [](const auto& info) { return std::string(info.param.name); });

// The address's scheme is stored in lower case, as dorvex stores it: "HTTPS://" would fail every
// synchronisation.
TEST_F(SettingsSheetTest, TheServerAddressIsStoredWithItsSchemeInLowerCase) {
    // Only the scheme is lowered: the host keeps its capital letter.
    Open();
    General().Url()->setText(QStringLiteral("HTTPS://Desk.example.org/"));
    Tap(SettingsSheet::kDisplay);
    EXPECT_EQ(Text(dvx::Settings::kServerUrl), "https://Desk.example.org/");
}

struct TicketsCase {
    const char* name;
    const char* posts;
    const char* maxSize;
    const char16_t* box;  // the refusal, or null
    int faultyField;
};

class TicketsPageTest : public SettingsSheetTest, public ::testing::WithParamInterface<TicketsCase> {};

// A refusal here has the title Alert, unlike General's Error, and neither number is stored, both
// reading as the fallback; Done refuses on the same page as well. Accepted values read back as the
// same digits that were typed.
TEST_P(TicketsPageTest, RefusesWhatIsNotAPositiveNumber) {
    const TicketsCase& c = GetParam();
    Open();
    Tap(SettingsSheet::kTickets);
    Tickets().PostsPerPage()->setText(QString::fromUtf8(c.posts));
    Tickets().MaximumFileSize()->setText(QString::fromUtf8(c.maxSize));
    Tap(SettingsSheet::kMisc);
    if (c.box) {
        EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kTickets);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), SettingsSheet::kTickets);
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_EQ(LastTitle(), u"Alert");
        ASSERT_NE(Tickets().FaultyField(), nullptr);
        EXPECT_EQ(Tickets().FaultyField()->objectName(), QStringLiteral("id%1").arg(c.faultyField));
        EXPECT_EQ(Number(dvx::Settings::kPostsPerPage), 0xDEADBEEFu);
        EXPECT_EQ(Number(dvx::Settings::kMaxAttachment), 0xDEADBEEFu);
        // Done refuses as well and shows the page.
        Tap(SettingsSheet::kTickets);
        EXPECT_FALSE(Done());
        EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kTickets);
    } else {
        EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kMisc);
        EXPECT_EQ(std::to_string(Number(dvx::Settings::kPostsPerPage)), c.posts);
        EXPECT_EQ(std::to_string(Number(dvx::Settings::kMaxAttachment)), c.maxSize);
    }
}

// The highest posts value accepted is 65535 and the highest size is 4294967295; 65536 and
// 4294967296 are refused, as are zero, an empty field and text that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TicketsPageTest,
    ::testing::Values(
        TicketsCase{"largestValues", "65535", "4294967295", nullptr, 0},
        TicketsCase{"zeroPosts", "0", "1000", u"You must choose a value of at least 1 (one) for ticket posts per page.",
                    SettingsIds::Control::PostsPerPage},
        TicketsCase{"noPosts", "", "1000", u"You must choose a value of at least 1 (one) for ticket posts per page.",
                    SettingsIds::Control::PostsPerPage},
        // The post list counts posts in 16 bits: 65536 would read as 0.
        TicketsCase{"postsBeyondWhatTheListCounts", "65536", "1000",
                    u"You must choose a value of at least 1 (one) for ticket posts per page.",
                    SettingsIds::Control::PostsPerPage},
        TicketsCase{"sizeNotANumber", "5", "abc",
                    u"You must choose a value of at least 1 (one) byte for maximum file size.",
                    SettingsIds::Control::MaximumFileSize},
        TicketsCase{"sizeZero", "5", "0", u"You must choose a value of at least 1 (one) byte for maximum file size.",
                    SettingsIds::Control::MaximumFileSize},
        TicketsCase{"sizeBeyond32Bits", "5", "4294967296",
                    u"You must choose a value of at least 1 (one) byte for maximum file size.",
                    SettingsIds::Control::MaximumFileSize}),
    [](const auto& info) { return std::string(info.param.name); });

// The field drops the non-digits as they are typed: "1x2-3" leaves "123".
TEST_F(SettingsSheetTest, PostsFieldTakesDigitsOnly) {
    Open();
    Tap(SettingsSheet::kTickets);
    QLineEdit* posts = Tickets().PostsPerPage();
    posts->clear();
    posts->setFocus();
    QTest::keyClicks(posts, QStringLiteral("1x2-3"));
    EXPECT_EQ(posts->text(), "123");
}

// An empty save location doesn't refuse: leaving the page shows an Alert, fills in the data
// folder, stores it and lets the tab change to Misc.
TEST_F(SettingsSheetTest, AnEmptySaveLocationFallsBackToTheDataFolder) {
    dvx::Settings::WriteString(dvx::Settings::kAttachmentPath, u"");
    Open();
    EXPECT_TRUE(Tickets().SaveLocation()->text().isEmpty());
    Tap(SettingsSheet::kTickets);
    Tap(SettingsSheet::kMisc);
    EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kMisc);
    EXPECT_EQ(LastBox(),
              u"No attachment save location was supplied.  The DorvexMobile directory will be used instead.");
    EXPECT_EQ(LastTitle(), u"Alert");
    EXPECT_EQ(Tickets().SaveLocation()->text(), ToQString(dvx::DataDirectory()));
    EXPECT_EQ(Text(dvx::Settings::kAttachmentPath), dvx::DataDirectory().ToUtf8());
}

// One database page row: the answers queued for its questions, the box texts expected in order,
// whether the tab change goes through and whether the file ends up existing.
struct DatabaseCase {
    const char* name;
    bool emptyLocation;  // else a file that is not there
    std::vector<MessageAnswer> answers;
    std::vector<std::u16string> boxes;  // in order
    bool leaves;
    bool created;
};

class DatabasePageTest : public SettingsSheetTest, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(DatabasePageTest, AsksForAMissingDatabase) {
    const DatabaseCase& c = GetParam();
    dvx::test::TempDir dir;
    const std::string missing = (dir / "missing.db").string();
    Open();
    Tap(SettingsSheet::kDatabase);
    // An empty location or a path inside a new temporary directory where no file exists.
    Database().Location()->setText(c.emptyLocation ? QString() : QString::fromStdString(missing));
    for (MessageAnswer answer : c.answers) desk.host.QueueAnswer(answer);
    const std::string chosen = c.emptyLocation ? DefaultDatabasePath().ToUtf8() : missing;
    // For an empty location the default path is removed too, so the page has to create it.
    if (c.emptyLocation) fs::remove(chosen);
    // Written after the sheet loaded, as a marker: it is still there when the page refuses, and
    // replaced by the chosen path when it accepts.
    dvx::Settings::WriteString(dvx::Settings::kDatabasePath, u"/before.db");
    Tap(SettingsSheet::kTickets);

    std::vector<std::u16string> shown;
    for (const auto& box : desk.host.Boxes()) shown.emplace_back(box.text.View());
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(sheet->CurrentPage(), c.leaves ? SettingsSheet::kTickets : SettingsSheet::kDatabase);
    EXPECT_EQ(fs::exists(chosen), c.created);
    EXPECT_EQ(Text(dvx::Settings::kDatabasePath), c.leaves ? chosen : "/before.db");
    if (!c.leaves) {
        // A refusal puts the focus back on the location field.
        EXPECT_EQ(sheet->focusWidget(), Database().Location());
    }
    // A path chosen for the user is also shown in the field.
    if (c.emptyLocation && c.leaves) {
        EXPECT_EQ(Database().Location()->text().toStdString(), chosen);
    }
}

// The four box texts the database cases expect, in the order the page asks.
const char16_t kChooseForMe[] =
    u"You have not entered a database file name.  Would you like DorvexMobile to choose one for you?";
const char16_t kMustProvide[] = u"You must provide a database file name before continuing.";
const char16_t kCreateThere[] =
    u"There is no valid DorvexMobile database at the location specified.  Would you like to create one there?";
const char16_t kCreated[] = u"Database created successfully.";

// A No to the create question stops after one box; a No to the choose question adds a second box
// saying a name is needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabasePageTest,
    ::testing::Values(
        DatabaseCase{"missingFileAnsweredNoStays", false, {MessageAnswer::No}, {kCreateThere}, false, false},
        DatabaseCase{
            "missingFileAnsweredYesIsCreated", false, {MessageAnswer::Yes}, {kCreateThere, kCreated}, true, true},
        // Chosen for the user: created without the second question.
        DatabaseCase{
            "emptyAnsweredYesTakesTheDefault", true, {MessageAnswer::Yes}, {kChooseForMe, kCreated}, true, true},
        DatabaseCase{"emptyAnsweredNoStays", true, {MessageAnswer::No}, {kChooseForMe, kMustProvide}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The working folder moves to the temporary directory so "here.db" names an existing database; it
// is restored before the checks, and the stored path is the whole absolute one.
TEST_F(SettingsSheetTest, ARelativeDatabaseLocationIsStoredWhole) {
    dvx::test::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.Path());
    ASSERT_TRUE(CreateSchema(dvx::String::FromUtf8((dir / "here.db").string())));
    Open();
    Tap(SettingsSheet::kDatabase);
    Database().Location()->setText(QStringLiteral("here.db"));
    Tap(SettingsSheet::kTickets);
    fs::current_path(old);
    EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kTickets);
    EXPECT_EQ(Text(dvx::Settings::kDatabasePath), (dir / "here.db").string());
    EXPECT_TRUE(desk.host.Boxes().empty());
}

// The handler is registered before the click that opens the file dialog; it records the title and
// filter, picks the file and accepts. The chosen path is stored only when the tab is left.
TEST_F(SettingsSheetTest, BrowseOffersDatabaseFilesAndTakesTheChosenOne) {
    dvx::test::TempDir dir;
    const std::string other = (dir / "other.db").string();
    ASSERT_TRUE(CreateSchema(dvx::String::FromUtf8(other)));
    Open();
    Tap(SettingsSheet::kDatabase);
    QString title, filter;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filter = dialog.nameFilters().join("|");
        dialog.selectFile(QString::fromStdString(other));
        static_cast<QDialog&>(dialog).accept();
    });
    Database().Browse()->click();
    EXPECT_EQ(title, "Choose Database...");
    EXPECT_EQ(filter, "DorvexMobile Database Files (*.db)");
    EXPECT_EQ(Database().Location()->text().toStdString(), other);
    Tap(SettingsSheet::kTickets);
    EXPECT_EQ(Text(dvx::Settings::kDatabasePath), other);
}

// Reindexing the default database reports Information, with the wait cursor shown at least once
// and back to depth 0. After the stored path is set to a folder that does not exist, a second
// reindex reports Error.
TEST_F(SettingsSheetTest, ReindexReportsTheOutcome) {
    Open();
    Tap(SettingsSheet::kDatabase);
    Database().Reindex()->click();
    EXPECT_EQ(LastBox(), u"Re-index operation successful.");
    EXPECT_EQ(LastTitle(), u"Information");
    EXPECT_EQ(desk.host.WaitCursorDepth(), 0);
    EXPECT_GT(desk.host.WaitCursorShown(), 0);
    dvx::Settings::WriteString(dvx::Settings::kDatabasePath, u"/nowhere/at/all.db");
    Database().Reindex()->click();
    EXPECT_EQ(LastBox(), u"An error occurred while re-indexing the database!");
    EXPECT_EQ(LastTitle(), u"Error");
}

// Unticking unload also unticks and disables the prompt, and Done stores both as 0.
TEST_F(SettingsSheetTest, UncheckingUnloadClearsAndDisablesThePrompt) {
    Open();
    Tap(SettingsSheet::kMisc);
    QCheckBox* unload = Misc().UnloadOnExit();
    QCheckBox* prompt = Misc().PromptBeforeUnload();
    EXPECT_TRUE(unload->isChecked());
    EXPECT_TRUE(prompt->isChecked());
    EXPECT_TRUE(prompt->isEnabled());
    unload->click();
    EXPECT_FALSE(prompt->isChecked());
    EXPECT_FALSE(prompt->isEnabled());
    ASSERT_TRUE(Done());
    EXPECT_EQ(Number(dvx::Settings::kExitLeaves), 0u);
    EXPECT_EQ(Number(dvx::Settings::kAskBeforeExit), 0u);

    // Opened again: the prompt stays off and disabled whatever p_h_e says, until unload is on.
    dvx::Settings::WriteNumber(dvx::Settings::kAskBeforeExit, 1);
    Open();
    EXPECT_FALSE(Misc().UnloadOnExit()->isChecked());
    EXPECT_FALSE(Misc().PromptBeforeUnload()->isChecked());
    EXPECT_FALSE(Misc().PromptBeforeUnload()->isEnabled());
    Misc().UnloadOnExit()->click();
    EXPECT_TRUE(Misc().PromptBeforeUnload()->isEnabled());
    EXPECT_FALSE(Misc().PromptBeforeUnload()->isChecked());
}

// The face stored in lower case is matched to the family's own spelling, and the stored name takes
// that spelling too. The sample's pixel size is points times DPI over 72 in integers: at 96 DPI,
// 12 points gives 16 pixels and 16 points gives 21.
TEST_F(SettingsSheetTest, DisplayOffersEveryFamilyAndTheSevenSizes) {
    dvx::Settings::WriteString(dvx::Settings::kFontFace, u"dejavu sans");
    dvx::Settings::WriteNumber(dvx::Settings::kFontSize, 12);
    dvx::Settings::WriteNumber(dvx::Settings::kFontBold, 1);
    Open();
    DisplayPage& page = Display();
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    // Duplicates are removed from the family list first, so the box must hold each family once.
    EXPECT_EQ(page.FaceName()->count(), families.size());
    QStringList sizes;
    for (int i = 0; i < page.Size()->count(); ++i) sizes << page.Size()->itemText(i);
    EXPECT_EQ(sizes.join("|"), "8|9|10|11|12|14|16");
    EXPECT_EQ(page.FaceName()->currentText(), "DejaVu Sans");
    EXPECT_EQ(page.Size()->currentText(), "12");
    EXPECT_TRUE(page.Bold()->isChecked());
    EXPECT_FALSE(page.Italic()->isChecked());
    EXPECT_EQ(page.property("IPM").toInt(), 0);
    const int dpi = page.Sample()->logicalDpiY();
    EXPECT_EQ(page.Sample()->SampleFont().pixelSize(), 12 * dpi / 72);
    EXPECT_EQ(page.Sample()->SampleFont().weight(), QFont::Bold);

    // The sample follows every change at once.
    page.Size()->setCurrentIndex(page.Size()->findText("16"));
    page.Italic()->click();
    page.Bold()->click();
    EXPECT_EQ(page.property("IPM").toInt(), 1);
    EXPECT_EQ(page.Sample()->SampleFont().pixelSize(), 16 * dpi / 72);
    EXPECT_TRUE(page.Sample()->SampleFont().italic());
    EXPECT_EQ(page.Sample()->SampleFont().weight(), QFont::Normal);

    // Tapping Display while already on it and then Database leaves the page once; only then are
    // the display values stored and the restart notice shown.
    Tap(SettingsSheet::kDisplay);
    Tap(SettingsSheet::kDatabase);
    EXPECT_EQ(LastBox(), u"Changes made to display settings will take effect next time you start DorvexMobile.");
    EXPECT_EQ(LastTitle(), u"Information");
    EXPECT_EQ(Text(dvx::Settings::kFontFace), "DejaVu Sans");
    EXPECT_EQ(Number(dvx::Settings::kFontSize), 16u);
    EXPECT_EQ(Number(dvx::Settings::kFontBold), 0u);
    EXPECT_EQ(Number(dvx::Settings::kFontItalic), 1u);
    EXPECT_EQ(page.property("IPM").toInt(), 0);
}

// The refusal on leaving General stops there, so Tickets is never checked. Done checks the pages
// in order: General, now valid, is stored, and Tickets refuses and is shown with its faulty field
// focused.
TEST_F(SettingsSheetTest, DoneShowsTheFirstPageThatRefuses) {
    Open();
    General().Url()->clear();
    Tickets().MaximumFileSize()->setText("abc");
    Tap(SettingsSheet::kMisc);  // General refuses: the tab stays
    ASSERT_EQ(sheet->CurrentPage(), SettingsSheet::kGeneral);
    General().Url()->setText("http://fixed.example.com/");
    EXPECT_FALSE(Done());
    EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kTickets);
    EXPECT_EQ(sheet->Tabs()->currentIndex(), SettingsSheet::kTickets);
    EXPECT_EQ(sheet->focusWidget(), Tickets().MaximumFileSize());
    // The page that was valid was stored already.
    EXPECT_EQ(Text(dvx::Settings::kServerUrl), "http://fixed.example.com/");
    Tickets().MaximumFileSize()->setText("1024");
    EXPECT_TRUE(Done());
    EXPECT_EQ(Number(dvx::Settings::kMaxAttachment), 1024u);
}

// Closing runs the same checks as Done: the refusing Tickets page comes to the front and the sheet
// stays; once the value is valid the close goes through and stores it.
TEST_F(SettingsSheetTest, ClosingTheWindowIsDone) {
    Open();
    Tickets().PostsPerPage()->setText("0");
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->CurrentPage(), SettingsSheet::kTickets);
    Tickets().PostsPerPage()->setText("9");
    sheet->close();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(Number(dvx::Settings::kPostsPerPage), 9u);
}

// ---- opened from the main window ----

class SettingsFromTheWindow : public ::testing::Test {
protected:
    // The window must be active for the keyboard shortcut below to reach it.
    void SetUp() override {
        window = desk.OpenWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
};

// A handler is registered before each of four routes; each time it checks that the sheet is modal,
// parented to the window and placed over it inside the screen, then closes it with Ok.
TEST_F(SettingsFromTheWindow, TheCommandTheMenuItemTheShortcutAndUserMessageOneOpenTheSheet) {
    int opened = 0;
    auto closeWhenShown = [&] {
        WhenShown<SettingsSheet>([&](SettingsSheet& sheet) {
            ++opened;
            EXPECT_EQ(sheet.parentWidget(), window.get());
            // Over the window, cut where the window's own frame reaches past the test screen.
            EXPECT_EQ(sheet.pos(), window->pos());
            EXPECT_EQ(sheet.width(), window->width());
            EXPECT_LE(sheet.height(), window->height());
            EXPECT_TRUE(sheet.screen()->availableGeometry().contains(sheet.frameGeometry()));
            EXPECT_TRUE(sheet.isModal());
            sheet.Dispatch(SettingsIds::Command::Ok);
        });
    };
    closeWhenShown();
    ASSERT_TRUE(window->Dispatch(Command::Settings));
    closeWhenShown();
    window->Action(Command::Settings)->trigger();
    closeWhenShown();
    // The window is activated again before the key press, since the sheet took the focus while it
    // was open.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    closeWhenShown();
    // The posted event is handled later by the event loop, hence the wait for the fourth opening.
    QCoreApplication::postEvent(window.get(), new UserMessageEvent(dvx::kUserMessageOpenSettings));
    ASSERT_TRUE(WaitFor([&] { return opened == 4; }));
    EXPECT_FALSE(BoxShown(desk.host, u"Failed to create dialog!"));
    EXPECT_EQ(window->Action(Command::Settings)->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
}

// Pointing the sheet at an empty database must reload the list. The wait needs a finished load
// with no loader still running, and the pending events are run before the list's row count is
// read.
TEST_F(SettingsFromTheWindow, ChoosingAnotherDatabaseReloadsTheList) {
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    desk.Load(*window);
    ASSERT_EQ(window->List()->Count(), 5);
    dvx::test::TempDir dir;
    const std::string empty = (dir / "empty.db").string();
    ASSERT_TRUE(CreateSchema(dvx::String::FromUtf8(empty)));
    int finished = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++finished; });
    WhenShown<SettingsSheet>([&](SettingsSheet& sheet) {
        dynamic_cast<DatabasePage*>(sheet.Page(SettingsSheet::kDatabase))
            ->Location()
            ->setText(QString::fromStdString(empty));
        sheet.Dispatch(SettingsIds::Command::Ok);
    });
    ASSERT_TRUE(window->Dispatch(Command::Settings));
    ASSERT_TRUE(WaitFor([&] { return finished > 0 && window->Loader()->Running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->List()->Count(), 0);
}

}  // namespace
}  // namespace DorvexMobile::test
