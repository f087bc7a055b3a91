/*
 * Exercises the folder chooser dialog over a small temporary tree built in SetUp. It checks where
 * the dialog opens, which entries it lists and when it reads a folder, the icons given to
 * removable media and folders, and the path returned for OK, Cancel and no selection.
 * RemovableMounts is checked against a literal mount table. The last test drives the chooser from
 * the settings sheet's Tickets page through WhenShown, because there the chooser runs modally.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DialogDriver.h"
#include "UiTestSupport.h"
#include "core/Settings.h"
#include "settings/FolderChooser.h"
#include "settings/FolderIcons.h"
#include "settings/SettingsIds.h"
#include "settings/SettingsSheet.h"
#include "widgets/SoftKeyBar.h"
#include "settings/TicketsPage.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;
namespace Keys = SettingsIds::Command;

// A small folder tree:  root/{Alpha/{Beta/Gamma, beta2}, Other/Inner, notes.txt, link -> Alpha/Beta}
class FolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // App() comes first so widgets and icons can be built. The symlink lets the tests check
        // that a link to a folder is listed as a folder.
        App();
        fs::create_directories(dir.Path() / "Alpha" / "Beta" / "Gamma");
        fs::create_directories(dir.Path() / "Alpha" / "beta2");
        fs::create_directories(dir.Path() / "Other" / "Inner");
        std::ofstream(dir.Path() / "notes.txt") << "a file, not a folder";
        fs::create_directory_symlink(dir.Path() / "Alpha" / "Beta", dir.Path() / "link");
    }
    QString Path(const std::string& relative = "") const {
        // An empty relative path gives the root of the tree itself.
        return QString::fromStdString((relative.empty() ? dir.Path() : dir.Path() / relative).string());
    }
    static QStringList Names(const QTreeWidgetItem* node) {
        QStringList names;
        for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
        return names;
    }
    static QImage Picture(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
        // Icons are compared by their 16x16 image in one mode, since the QIcon objects themselves
        // are not comparable here.
        return icon.pixmap(16, 16, mode).toImage();
    }

    dvx::test::TempDir dir;
    dvx::test::ScriptedHost host;
};

TEST_F(FolderChooserTest, OpensAtTheSaveLocationAndGivesTheChosenFoldersPath) {
    FolderChooser chooser(nullptr, host, Path("Alpha/Beta"), {});
    EXPECT_EQ(chooser.windowTitle(), "Choose Folder");
    EXPECT_EQ(chooser.objectName(), "id104");
    EXPECT_EQ(chooser.Tree()->objectName(), "id1002");
    EXPECT_EQ(chooser.Keys()->Key(Keys::Ok)->text(), "OK");
    EXPECT_EQ(chooser.Keys()->Key(Keys::Cancel)->text(), "Cancel");
    QTreeWidgetItem* start = chooser.Tree()->currentItem();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isSelected());
    EXPECT_EQ(FolderChooser::PathOf(start), Path("Alpha/Beta"));
    // The chooser opens with the save location as the current and selected item, and every
    // ancestor expanded.
    for (QTreeWidgetItem* up = start->parent(); up; up = up->parent()) EXPECT_TRUE(up->isExpanded());

    // A nested folder one level further down.
    EXPECT_EQ(Names(start), QStringList{"Gamma"});
    // Selection, not the current item, decides the result: the child is selected and the start
    // deselected before OK.
    start->child(0)->setSelected(true);
    start->setSelected(false);
    ASSERT_TRUE(chooser.Dispatch(Keys::Ok));
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.Result(), Path("Alpha/Beta/Gamma"));
    EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(FolderChooserTest, FoldersAreListedWhenOpenedAndOnlyFolders) {
    FolderChooser chooser(nullptr, host, Path("Alpha"), {});
    QTreeWidgetItem* alpha = chooser.Tree()->currentItem();
    ASSERT_NE(alpha, nullptr);
    QTreeWidgetItem* root = alpha->parent();
    ASSERT_NE(root, nullptr);
    // Files are left out; a link to a folder is a folder. Names sort ignoring case.
    EXPECT_EQ(Names(root), (QStringList{"Alpha", "link", "Other"}));
    EXPECT_EQ(Names(alpha), (QStringList{"Beta", "beta2"}));
    // A folder nobody opened has not been read.
    QTreeWidgetItem* other = root->child(2);
    EXPECT_FALSE(FolderChooser::IsListed(other));
    EXPECT_EQ(other->childCount(), 0);
    // A folder that was never read has no children but still shows an expander.
    EXPECT_EQ(other->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_FALSE(FolderChooser::IsListed(alpha->child(0)));
    // Reading a folder on expansion shows the wait cursor at least once, and the cursor depth is
    // back to 0 afterwards.
    const int cursorsBefore = host.WaitCursorShown();
    other->setExpanded(true);
    EXPECT_TRUE(FolderChooser::IsListed(other));
    EXPECT_EQ(Names(other), QStringList{"Inner"});
    EXPECT_GT(host.WaitCursorShown(), cursorsBefore);
    EXPECT_EQ(host.WaitCursorDepth(), 0);
    // Opened and empty: no more expander.
    other->child(0)->setExpanded(true);
    EXPECT_EQ(other->child(0)->childCount(), 0);
    // Once read and found empty, the indicator policy changes so the expander goes away.
    EXPECT_EQ(other->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The link leads into its folder.
    root->child(1)->setExpanded(true);
    // Expanding the link lists Beta's own contents.
    EXPECT_EQ(Names(root->child(1)), QStringList{"Gamma"});
}

TEST_F(FolderChooserTest, AMissingSaveLocationOpensAtTheNearestFolderAbove) {
    FolderChooser chooser(nullptr, host, Path("Alpha/Gone/Deeper"), {});
    ASSERT_NE(chooser.Tree()->currentItem(), nullptr);
    // Missing components are dropped from the end until an existing folder remains:
    // Alpha/Gone/Deeper opens at Alpha.
    EXPECT_EQ(FolderChooser::PathOf(chooser.Tree()->currentItem()), Path("Alpha"));
}

TEST_F(FolderChooserTest, OkWithoutASelectionSaysSoAndGivesNothing) {
    FolderChooser chooser(nullptr, host, Path("Alpha"), {});
    chooser.Tree()->clearSelection();
    ASSERT_TRUE(chooser.Dispatch(Keys::Ok));
    ASSERT_EQ(host.Boxes().size(), 1u);
    // OK with nothing selected shows an Alert box, still accepts the dialog, and returns an empty
    // path.
    EXPECT_EQ(host.Boxes()[0].text, u"No item is currently selected.");
    EXPECT_EQ(host.Boxes()[0].title, u"Alert");
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_TRUE(chooser.Result().isEmpty());
}

TEST_F(FolderChooserTest, CancelGivesNothing) {
    FolderChooser chooser(nullptr, host, Path("Alpha"), {});
    ASSERT_TRUE(chooser.Dispatch(Keys::Cancel));
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_TRUE(chooser.Result().isEmpty());
    // An unknown command id is not handled.
    EXPECT_FALSE(chooser.Dispatch(4242));
}

TEST_F(FolderChooserTest, RemovableMediaShowTheCardAndFoldersOpenWhenSelected) {
    // The fourth argument lists removable mount paths, so Other is drawn with the card icon.
    FolderChooser chooser(nullptr, host, Path("Alpha"), {Path("Other")});
    QTreeWidgetItem* root = chooser.Tree()->currentItem()->parent();
    const QImage card = Picture(CardIcon());
    const QImage closed = Picture(FolderIcon());
    const QImage open = Picture(FolderIcon(), QIcon::Selected);
    // The folder icon differs in Selected mode, which is how a selected folder is drawn open.
    EXPECT_NE(closed, open);
    EXPECT_EQ(Picture(root->child(2)->icon(0)), card);    // Other
    EXPECT_EQ(Picture(root->child(0)->icon(0)), closed);  // Alpha
    EXPECT_EQ(Picture(root->child(0)->icon(0), QIcon::Selected), open);
}

TEST(RemovableMounts, MountPointsUnderMediaAndRunMedia) {
    // Lines are in mount table form: device, mount point, type, options.
    const QByteArray table =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "/dev/sdb1 /media/usb vfat rw 0 0\n"
        "/dev/mmcblk0p1 /run/media/dana/MY\\040CARD exfat rw 0 0\n"
        "tmpfs /mediafolder tmpfs rw 0 0\n"
        "/dev/sdc1 /home/dana/media ext4 rw 0 0\n"
        "broken-line\n";
    const std::set<QString> mounts = RemovableMounts(table);
    // Only mount points under /media/ or /run/media/ count; /mediafolder and a media folder in a
    // home do not. The \040 escape becomes a space, and a line without fields is skipped.
    EXPECT_EQ(mounts, (std::set<QString>{"/media/usb", "/run/media/dana/MY CARD"}));
}

// ---- from the Tickets page ----

TEST(TicketsPageFolder, TheChosenFolderBecomesTheSaveLocation) {
    LocalDesk desk;
    dvx::test::TempDir dir;
    fs::create_directories(dir.Path() / "attachments" / "2024");
    const QString start = QString::fromStdString((dir.Path() / "attachments").string());
    // Seeds the save location, so the chooser should open at attachments.
    dvx::Settings::WriteString(dvx::Settings::kAttachmentPath, dvx::String::FromUtf8(start.toStdString()));
    SettingsSheet sheet(nullptr, desk.host, nullptr);
    sheet.show();
    auto& page = *dynamic_cast<TicketsPage*>(sheet.Page(SettingsSheet::kTickets));
    const QString title = sheet.windowTitle();

    auto choose = [&](const std::function<void(FolderChooser&)>& act) {
        // Armed before the click, because the click runs the chooser modally and returns only
        // after act has closed it.
        WhenShown<FolderChooser>([&](FolderChooser& chooser) {
            // While the chooser is open, the sheet shows its title, and the sheet's own title
            // comes back afterwards.
            EXPECT_EQ(sheet.windowTitle(), "Choose Folder");
            act(chooser);
        });
        page.ChooseFolder()->click();
        EXPECT_EQ(sheet.windowTitle(), title);
    };
    // Cancel keeps the location.
    choose([](FolderChooser& c) { c.Dispatch(Keys::Cancel); });
    EXPECT_EQ(page.SaveLocation()->text(), start);
    // OK without a folder keeps it too.
    choose([](FolderChooser& c) {
        c.Tree()->clearSelection();
        c.Dispatch(Keys::Ok);
    });
    EXPECT_EQ(page.SaveLocation()->text(), start);
    choose([&](FolderChooser& c) {
        QTreeWidgetItem* current = c.Tree()->currentItem();
        ASSERT_NE(current, nullptr);
        // The chooser opens at the page's current save location.
        EXPECT_EQ(FolderChooser::PathOf(current), start);
        current->setSelected(false);
        current->child(0)->setSelected(true);
        c.Dispatch(Keys::Ok);
    });
    // Choosing the 2024 subfolder updates the page's field at once.
    EXPECT_EQ(page.SaveLocation()->text().toStdString(), (dir.Path() / "attachments" / "2024").string());
    sheet.Dispatch(Keys::Ok);
    // The chosen path reaches the settings only when the sheet's OK saves the page.
    EXPECT_EQ(dvx::Settings::ReadAttachmentPath().ToUtf8(), (dir.Path() / "attachments" / "2024").string());
}

}  // namespace
}  // namespace DorvexMobile::test
