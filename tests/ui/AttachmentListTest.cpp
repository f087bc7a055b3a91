// The Info page's list of downloaded attachments against real files in the ticket's folder: what
// each row says, how a file is opened (through a stand-in for the desktop that records the URL),
// the question before a damaged file, a file gone since it was listed, keys and a screen reader.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <optional>

#include "DialogDriver.h"
#include "UiTestSupport.h"
#include "app/DamagedAttachments.h"
#include "app/TicketContents.h"
#include "core/SyncRecords.h"
#include "core/TimeFormat.h"
#include "exchange/AttachmentFolder.h"
#include "shell/Ids.h"
#include "widgets/PostListView.h"
#include "widgets/Text.h"
#include "workspace/AttachmentList.h"
#include "workspace/InfoPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the desktop's program chooser: every file URL handed to QDesktopServices lands here.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    // File URLs given to QDesktopServices go to the Open slot by name instead of to a program; the
    // destructor drops the handler so later tests do not reach a destroyed object.
    DesktopStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~DesktopStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;

public slots:
    // Stores the local path, so results compare directly with PathOf.
    void Open(const QUrl& url) { opened << url.toLocalFile(); }
};

class AttachmentListTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        desk.LogIn();
        desk.MakeCurrent(103);
        dvx::String made;
        // The true argument lets the ticket's folder be created; made receives its path.
        ASSERT_TRUE(TicketAttachmentFolder(u"ABC-103", true, made));
        folder = made.ToUtf8();
        // Byte counts match the rows' sizes: "%PDF-1.4 twelve" is 15 bytes, "half a picture" 14
        // and "soon gone" 9.
        Write("invoice.pdf", "%PDF-1.4 twelve");
        Write("scan.png", "half a picture");
        Write("zz-gone.txt", "soon gone");
        // As the download left it: the damaged file named in the sync's error list.
        SyncReport report;
        // Only scan.png is named in the error list, so after NoteDamagedAttachments only its row
        // reads "checksum failed".
        report.errorList.push_back(
            {u"ABC-103", u"The contents of file 'scan.png' were corrupted in transfer; MD5 checksum failed!",
             kResultAttachment});
        NoteDamagedAttachments(report);
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is flushed and closed at the end of this statement, before any
        // read.
        std::ofstream(fs::path(folder) / name, std::ios::binary) << bytes;
    }
    // Events are processed before returning, so layout and geometry are settled for the checks.
    std::unique_ptr<TicketWindow> Open() {
        auto w = std::make_unique<TicketWindow>(desk.host, Command::OpenInfo, nullptr, 1);
        w->resize(480, 800);
        w->show();
        w->activateWindow();
        QCoreApplication::processEvents();
        return w;
    }
    QString PathOf(const char* name) const { return QString::fromStdString((fs::path(folder) / name).string()); }
    static QStringList Rows(const AttachmentList& list) {
        QStringList rows;
        for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
        return rows;
    }

    LocalDesk desk;
    std::string folder;
    DesktopStandIn desktop;
};

TEST_F(AttachmentListTest, EachFileIsListedUnderThePostsWithItsSizeAndChecksum) {
    auto w = Open();
    AttachmentList* list = w->Info()->Attachments();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(Rows(*list), (QStringList{"invoice.pdf - 15 bytes; checksum passed", "scan.png - 14 bytes; checksum failed",
                                        "zz-gone.txt - 9 bytes; checksum passed"}));
    // Below the posts and in full view.
    EXPECT_GE(list->geometry().top(), w->Info()->List()->geometry().bottom());
    // Together with the check above, the list starts below the post list and ends inside the page.
    EXPECT_LE(list->geometry().bottom(), w->Info()->height());
    EXPECT_TRUE(desk.host.Boxes().empty());
}

TEST_F(AttachmentListTest, OpeningAFileAsksTheDesktopOrSaysWhyNot) {
    auto w = Open();
    AttachmentList* list = w->Info()->Attachments();
    // Removed after the window listed it, so row 2 still shows the old size until an open fails.
    fs::remove(fs::path(folder) / "zz-gone.txt");
    const struct {
        const char* what;
        int row;
        const char* file;
        std::optional<dvx::MessageAnswer> answer;  // to the question, when one is asked
        const char* box;                           // a part of the box's text; "" for none
        bool opened;
        const char* rowAfter;
    } cases[] = {
        {"passed", 0, "invoice.pdf", {}, "", true, "invoice.pdf - 15 bytes; checksum passed"},
        {"failed, declined", 1, "scan.png", dvx::MessageAnswer::No, "'scan.png' were corrupted in transfer", false,
         "scan.png - 14 bytes; checksum failed"},
        {"failed, accepted", 1, "scan.png", dvx::MessageAnswer::Yes, "Would you like to open it anyway?", true,
         "scan.png - 14 bytes; checksum failed"},
        {"gone", 2, "zz-gone.txt", {}, "is inaccessible. It may have been moved", false, "zz-gone.txt - 9 bytes; missing"},
    };
    // All cases share one window and run in table order, so the "gone" case comes last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.opened.clear();
        // The count taken before each case means only a box raised by this case is examined.
        const std::size_t boxes = desk.host.Boxes().size();
        // Queued before the call, so the Yes/No question gets this reply instead of the default
        // No.
        if (c.answer) desk.host.QueueAnswer(*c.answer);
        EXPECT_EQ(list->OpenAttachment(c.row), c.opened);
        EXPECT_EQ(desktop.opened, c.opened ? QStringList{PathOf(c.file)} : QStringList{});
        // A non-empty box text means exactly one new box is expected; a queued answer implies
        // Yes/No buttons, otherwise Ok.
        if (*c.box) {
            ASSERT_EQ(desk.host.Boxes().size(), boxes + 1);
            const auto box = desk.host.Boxes().back();
            EXPECT_TRUE(ToQString(box.text).contains(QString::fromUtf8(c.box))) << box.text.ToUtf8();
            EXPECT_EQ(box.buttons, c.answer ? dvx::MessageButtons::YesNo : dvx::MessageButtons::Ok);
        } else {
            EXPECT_EQ(desk.host.Boxes().size(), boxes);
        }
        // The failed open of the deleted file changes its row to "missing"; the others keep their
        // text.
        EXPECT_EQ(list->item(c.row)->text(), QString::fromUtf8(c.rowAfter));
    }
}

TEST_F(AttachmentListTest, EnterADoubleClickAndTheMenuOpenTheFileOrItsFolder) {
    auto w = Open();
    AttachmentList* list = w->Info()->Attachments();
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(desktop.opened, QStringList{PathOf("invoice.pdf")});

    desktop.opened.clear();
    const QPoint third = list->visualItemRect(list->item(2)).center();
    // As a pointer or a tap makes it: the first click, then the second one as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(desktop.opened, QStringList{PathOf("zz-gone.txt")});

    // The Menu key: the current row's menu; each of its two commands.
    for (const char* item : {"Open Attachment", "Open Folder"}) {
        desktop.opened.clear();
        list->setCurrentRow(0);
        QStringList offered;
        // Registered before the context-menu event is sent; it records the offered commands, picks
        // the one under test and presses Return.
        WhenShown<QMenu>([&](QMenu& menu) {
            for (QAction* action : menu.actions()) offered << action->text();
            for (QAction* action : menu.actions())
                if (action->text() == QString::fromLatin1(item)) menu.setActiveAction(action);
            QTest::keyClick(&menu, Qt::Key_Return);
        });
        // A keyboard-reason event, as the Menu key sends, acts on the current row, which is row 0.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(list, &key);
        EXPECT_EQ(offered, (QStringList{"Open Attachment", "Open Folder"}));
        const QString folderPath = QString::fromStdString(folder);
        // "Open Folder" expects the ticket's folder path; "Open Attachment" expects invoice.pdf.
        EXPECT_EQ(desktop.opened, QStringList{std::string_view(item) == "Open Folder" ? folderPath : PathOf("invoice.pdf")})
            << item;
    }

    // A right click (as a long press) takes the row under it.
    desktop.opened.clear();
    WhenShown<QMenu>([](QMenu& menu) {
        menu.setActiveAction(menu.actions().front());
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    const QPoint at = list->visualItemRect(list->item(2)).center();
    // A mouse-reason event at row 2's centre is sent to the viewport; the list must make that row
    // current before its menu runs.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    EXPECT_EQ(desktop.opened, QStringList{PathOf("zz-gone.txt")});
    EXPECT_EQ(list->currentRow(), 2);

    // The folder gone: said, not opened.
    desktop.opened.clear();
    // With the whole folder gone, OpenFolder returns false and shows a box instead of opening.
    fs::remove_all(folder);
    EXPECT_FALSE(list->OpenFolder());
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(BoxShown(desk.host, u"is inaccessible"));
}

TEST_F(AttachmentListTest, TabReachesTheListAndAReaderHearsEachRow) {
    auto w = Open();
    AttachmentList* list = w->Info()->Attachments();
    w->Info()->List()->setFocus();
    // A Tab from the post list reaching this list shows it comes next in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Attachments"));
    QStringList heard;
    // A reader's child names must equal the visible row texts, in order.
    for (int i = 0; i < reader->childCount(); ++i) heard << reader->child(i)->text(QAccessible::Name);
    EXPECT_EQ(heard, Rows(*list));
}

TEST_F(AttachmentListTest, ATicketWithoutFilesHasNoList) {
    // Removed before the window opens, so no files are listed at all.
    fs::remove_all(folder);
    auto w = Open();
    EXPECT_FALSE(w->Info()->Attachments()->isVisible());
    // QRect::bottom is top plus height minus one, so the post list runs to the page's last pixel
    // row.
    EXPECT_EQ(w->Info()->List()->geometry().bottom(), w->Info()->height() - 1);
}

}  // namespace
}  // namespace DorvexMobile::test

#include "AttachmentListTest.moc"
