// Renders every page of the settings sheet, the folder chooser and the pending-change manager at a
// handheld's size and at a small one, into PNG files for a reviewer to look at. Nothing is
// compared: the test fails only when a picture cannot be made.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "settings/DisplayPage.h"
#include "settings/FolderChooser.h"
#include "settings/PendingChangeManager.h"
#include "settings/SettingsSheet.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"

#ifndef DVX_SCREENSHOT_DIR
#error "DVX_SCREENSHOT_DIR names the folder for the pictures"
#endif

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

// Every picture is taken at both sizes; Save appends the width and height to the file name.
const QSize kSizes[] = {QSize(480, 800), QSize(240, 320)};

// Resizes, shows and runs pending events so layout and painting are done before the grab; the
// folder is made on each call, and the file is named like settings-general-480x800.png.
void Save(QWidget& widget, const QString& name, QSize size) {
    widget.resize(size);
    widget.show();
    QCoreApplication::processEvents();
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    const QString path =
        QStringLiteral(DVX_SCREENSHOT_DIR "/%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height());
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(SettingsScreenshots, EveryPageOfTheSheet) {
    LocalDesk desk;
    // Written before any sheet is built, so the pages load these values into their fields.
    dvx::Settings::WriteString(dvx::Settings::kServerUrl, u"https://help.example.com/");
    dvx::Settings::WriteString(dvx::Settings::kUserName, u"dana");
    dvx::Settings::WriteString(dvx::Settings::kFontFace, u"DejaVu Sans");
    dvx::Settings::WriteNumber(dvx::Settings::kFontSize, 12);
    for (QSize size : kSizes) {
        // Built anew for each size, then each page is brought to the front by its tab and saved.
        SettingsSheet sheet(nullptr, desk.host, nullptr);
        // Indexed by page number: the names must follow the tabs' order and hold kPageCount
        // entries, or names[page] reads past the array.
        const char* names[] = {"general", "display", "database", "tickets", "misc"};
        for (int page = 0; page < SettingsSheet::kPageCount; ++page) {
            sheet.Tabs()->setCurrentIndex(page);
            // Checks that the tab switch reached the sheet's current page before the picture is
            // taken.
            ASSERT_EQ(sheet.CurrentPage(), page);
            Save(sheet, QStringLiteral("settings-%1").arg(QString::fromLatin1(names[page])), size);
        }
    }
}

TEST(SettingsScreenshots, FolderChooser) {
    App();
    dvx::test::TempDir dir;
    // Folders created in a temporary directory, so the chooser has a tree to show below its start
    // folder.
    for (const char* folder :
         {"Attachments/ABC-101", "Attachments/ABC-102", "Attachments/ABC-104", "Documents", "Pictures/Holiday"})
        fs::create_directories(dir.Path() / folder);
    dvx::test::ScriptedHost host;
    const QString start = QString::fromStdString((dir.Path() / "Attachments").string());
    for (QSize size : kSizes) {
        // A new chooser for each size, starting in Attachments and given the Pictures path as its
        // one extra entry.
        FolderChooser chooser(nullptr, host, start, {QString::fromStdString((dir.Path() / "Pictures").string())});
        Save(chooser, QStringLiteral("folder-chooser"), size);
    }
}

TEST(SettingsScreenshots, PendingChangeManagerWithRows) {
    LocalDesk desk;
    // The pending changes below point at ticket ids 101 to 105.
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    {
        // The connection is closed at the end of the block, before the manager is built.
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        tagREPLY reply;
        reply.ticketid = 101;
        reply.contents = u"The new toner cartridge is on its way and should arrive tomorrow.";
        tagNEWNOTE note;
        note.ticketid = 102;
        note.contents = u"VPN client updated to 5.2";
        tagFORWARD forward;
        forward.ticketid = 103;
        forward.fwdto = u"accounts@example.com";
        tagPROPCHANGE status;
        status.ticketid = 101;
        status.type = PROPERTY_STATUS;
        status.data = 3;
        tagBILLABLE billing;
        billing.ticketid = 104;
        billing.billingid = 1;
        billing.notes = u"Quote preparation";
        tagDELETE deletion;
        deletion.ticketid = 105;
        // Six changes of six kinds, each stored through StoreChange; a failure stops the test
        // before any picture is saved.
        for (const PendingChange& change :
             std::initializer_list<PendingChange>{reply, note, forward, status, billing, deletion})
            ASSERT_TRUE(StoreChange(change, connection));
    }
    for (QSize size : kSizes) {
        PendingChangeManager manager(nullptr, desk.host);
        // Selects the second row so the picture shows a selection; the list needs at least two
        // rows or topLevelItem(1) is null.
        manager.List()->topLevelItem(1)->setSelected(true);
        Save(manager, QStringLiteral("pending-changes"), size);
    }
}

}  // namespace
}  // namespace DorvexMobile::test
