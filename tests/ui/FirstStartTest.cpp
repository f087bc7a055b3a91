// A first start from an empty home: no settings, no database. The window asks for a database,
// the user chooses to pick one by hand, fills in the settings sheet, and the first
// synchronisation against the reference server fills the list.
#include <gtest/gtest.h>

#include <QPointer>
#include <filesystem>

#include "DialogDriver.h"
#include "UiTestSupport.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "server/HelpDeskServer.h"
#include "server/Seed.h"
#include "settings/GeneralPage.h"
#include "settings/SettingsIds.h"
#include "settings/SettingsSheet.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/UserMessage.h"
#include "store/DatabaseLifecycle.h"
#include "app/Synchronization.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using dvx::MessageAnswer;
namespace fs = std::filesystem;

// The scripted host, with user messages delivered to the window as the program's host does.
class WindowHost final : public dvx::Host {
public:
    explicit WindowHost(dvx::test::ScriptedHost& script) : script_(script) {}
    void SetWindow(QWidget* window) { window_ = window; }

    dvx::MessageAnswer ShowMessage(const dvx::String& title, const dvx::String& text, dvx::MessageButtons buttons,
                                   dvx::MessageIcon icon) override {
        return script_.ShowMessage(title, text, buttons, icon);
    }
    void BeginWaitCursor() override { script_.BeginWaitCursor(); }
    void EndWaitCursor() override { script_.EndWaitCursor(); }
    void PostToMainWindow(int userMessage) override {
        script_.PostToMainWindow(userMessage);
        if (window_) QCoreApplication::postEvent(window_, new UserMessageEvent(userMessage));
    }

private:
    dvx::test::ScriptedHost& script_;
    QPointer<QWidget> window_;
};

TEST(FirstStart, FromAnEmptyHomeTheSheetAndOneSyncFillTheList) {
    ServedDesk desk;
    // Empty the home the fixture prepared: the server stays, the settings and database go.
    const std::string database = DefaultDatabasePath().ToUtf8();
    for (const std::string& path : {dvx::SettingsFilePath().ToUtf8(), database, database + "-wal", database + "-shm"})
        fs::remove(path);
    ASSERT_FALSE(fs::exists(dvx::SettingsFilePath().ToUtf8()));

    WindowHost host(desk.host);
    MainWindowSetup setup;
    setup.host = &host;
    MainWindow window(std::move(setup));
    host.SetWindow(&window);
    window.show();
    int loads = 0;
    QObject::connect(window.Loader(), &TicketListLoader::Finished, [&] { ++loads; });

    // "...choose and create one for you?" No; "...manually choose one now?" Yes; on the Database
    // page, "...choose one for you?" Yes.
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Yes})
        desk.host.QueueAnswer(answer);
    bool filledIn = false;
    WhenShown<SettingsSheet>(
        [&](SettingsSheet& sheet) {
            EXPECT_EQ(sheet.CurrentPage(), SettingsSheet::kGeneral);
            auto& general = *dynamic_cast<GeneralPage*>(sheet.Page(SettingsSheet::kGeneral));
            EXPECT_TRUE(general.Url()->text().isEmpty());
            general.Url()->setText(QString::fromStdString(desk.Server().Url()));
            general.UserName()->setText(QString::fromLatin1(dvx::server::kDemoUser));
            general.Password()->setText(QString::fromLatin1(dvx::server::kDemoPassword));
            sheet.Dispatch(SettingsIds::Command::Ok);
            EXPECT_FALSE(sheet.isVisible());
            filledIn = true;
        },
        30s);
    window.StartLoading();
    ASSERT_TRUE(WaitFor([&] { return filledIn; }, 30s));
    EXPECT_TRUE(BoxShown(desk.host,
                         u"You currently do not have a database selected.  Would you like DorvexMobile to "
                         u"choose and create one for you?"));
    EXPECT_TRUE(BoxShown(desk.host,
                         u"You have chosen not to let DorvexMobile create a database for you.  Would you "
                         u"like to manually choose one now?"));
    EXPECT_TRUE(BoxShown(desk.host, u"Database created successfully."));
    dvx::String stored;
    ASSERT_TRUE(dvx::Settings::ReadDatabasePath(stored));
    EXPECT_EQ(stored.ToUtf8(), database);
    ASSERT_TRUE(dvx::Settings::ReadPasswordDigest(stored));
    EXPECT_EQ(stored, u"fe01ce2a7fbac8fafaed7c982a04e229");  // the digest of "demo"

    // The new database is loaded (empty), then the Sync soft key fills it.
    ASSERT_TRUE(WaitFor([&] { return loads > 0 && window.Loader()->Running() == 0; }, 30s));
    EXPECT_EQ(window.List()->Count(), 0);
    window.SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window.Sync()->IsRunning() && !window.Progress()->isVisible(); }, 60s));
    EXPECT_EQ(window.Sync()->LastEnd(), SyncEnd::Completed);
    // The list is filled again once the synchronisation has ended.
    EXPECT_TRUE(WaitFor([&] { return window.List()->Count() > 10; }, 30s)) << window.List()->Count();
    EXPECT_FALSE(BoxShown(desk.host, u"One or more synchronization operations were unsuccessful."));
}

}  // namespace
}  // namespace DorvexMobile::test
