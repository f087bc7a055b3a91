// The widgets of the ticket window on their own: wrapping, the post list's entries and copy
// menus, the page strip and the section stack.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "UiTestSupport.h"
#include "core/TimeFormat.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "widgets/TextWrap.h"
#include "workspace/InfoStyle.h"

namespace DorvexMobile::test {
namespace {

// This is the family and size App() sets for the application, so metrics taken here match what the
// widgets use.
QFont TestFont() { return QFont(QStringLiteral("DejaVu Sans"), 10); }

// One notch of the mouse wheel towards the user.
void WheelDown(QWidget* target) {
    // A y angle delta of -120 is one standard notch, and the pixel delta is left empty.
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// ---- wrapping ----

TEST(TextWrap, LinesFollowTheBreaksAndTheWidth) {
    // The width holds exactly ten letters. "abcdef ghijkl" needs 6 + 1 + 6 = 13 letters, so it
    // takes two lines, and the 25-letter word breaks into 10, 10 and 5, three lines.
    App();
    const QFontMetrics m(TestFont());
    const int line = m.lineSpacing();
    const int width = m.horizontalAdvance(QStringLiteral("abcdefghij"));  // ten letters a line
    struct Case {
        const char* name;
        QString text;
        int lines;
    } cases[] = {
        {"empty text is one line", QString(), 1},
        {"one word", QStringLiteral("abc"), 1},
        {"line feed", QStringLiteral("abc\ndef"), 2},
        {"carriage return and line feed count once", QStringLiteral("abc\r\ndef"), 2},
        {"a lone carriage return breaks", QStringLiteral("abc\rdef"), 2},
        {"consecutive breaks give empty lines", QStringLiteral("abc\n\n\ndef"), 4},
        {"consecutive CRLF give empty lines", QStringLiteral("abc\r\n\r\n\r\ndef"), 4},
        {"a trailing break adds a line", QStringLiteral("abc\n"), 2},
        {"words that fit share a line", QStringLiteral("abc def"), 1},
        {"a word that does not fit starts a line", QStringLiteral("abcdef ghijkl"), 2},
        {"a word wider than the line is broken", QStringLiteral("abcdefghijabcdefghijabcde"), 3},
        {"blanks alone are no words", QStringLiteral("     "), 1},
    };
    // WrapText returns a height, so each case's line count is multiplied by the line spacing;
    // empty or blank text still counts as one line.
    for (const Case& c : cases) EXPECT_EQ(dvx::WrapText(m, c.text, width), c.lines * line) << c.name;
    // Measuring and drawing agree.
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(TestFont());
    for (const Case& c : cases) EXPECT_EQ(dvx::WrapText(m, c.text, width, &painter, QPoint(0, 0)), c.lines * line) << c.name;
}

TEST(TextWrap, CarriageReturnsWrapLikeLineFeeds) {
    App();
    const QFontMetrics m(TestFont());
    const QString unix = QStringLiteral("Dear support,\nthe printer on floor three jams on every job.\n\nRegards,\nAnn");
    QString windows = unix;
    windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Each \n became \r\n, including the blank line between paragraphs, and at every width the
    // heights must be equal.
    for (int width : {60, 120, 240, 1000}) EXPECT_EQ(dvx::WrapText(m, unix, width), dvx::WrapText(m, windows, width)) << width;
}

// ---- texts ----

TEST(PostListTexts, AgesAndMinutesAsTheListShowsThem) {
    // Ages are taken from a fixed now: 93600 s is 26 h, shown as 1d2h; 3725 s is 3600 + 120 + 5,
    // shown as 1h2m5s; no age at all is 0s.
    const std::int64_t now = 1167700000;
    tagNOTE note;
    note.fullname = u"Ann";
    note.dateline = static_cast<std::int32_t>(now - 93600);
    EXPECT_TRUE(NoteHeading(note, now).endsWith(QStringLiteral("(1d2h)"))) << NoteHeading(note, now).toStdString();
    note.dateline = static_cast<std::int32_t>(now - 3725);
    EXPECT_TRUE(NoteHeading(note, now).endsWith(QStringLiteral("(1h2m5s)")));
    note.dateline = static_cast<std::int32_t>(now);
    EXPECT_TRUE(NoteHeading(note, now).endsWith(QStringLiteral("(0s)")));
    note.dateline = 1167696300;  // 2 Jan 2007 0:05
    EXPECT_TRUE(NoteHeading(note, now).startsWith(QStringLiteral("Note: Ann - 2 Jan 2007 0:05 AM (")));

    // Worked and billable times as the list writes them: 75 minutes is 75 / 60 = 1.25 hrs, 90 is
    // 1.50, and -5 is -0.083, written to two places as -0.08; 60 billable minutes shows as 1 hr.
    struct Case {
        int worked, billable;
        const char* text;
    } cases[] = {
        {0, 60, "Worked: 0 mins; Billable: 1 hr"},
        {75, 59, "Worked: 75 mins (1.25 hrs); Billable: 59 mins"},
        {90, -5, "Worked: 90 mins (1.50 hrs); Billable: -5 mins (-0.08 hrs)"},
    };
    for (const Case& c : cases) {
        tagTIMETRACK entry;
        entry.timespent = c.worked;
        entry.timebillable = c.billable;
        EXPECT_EQ(BillingTimes(entry).toStdString(), c.text);
    }
    tagTIMETRACK entry;
    entry.creatorname = u"Cy";
    entry.dateline = 1167739500;  // 2 Jan 2007 12:05
    EXPECT_EQ(BillingHeading(entry).toStdString(), "Billing: Cy - 2 Jan 2007 12:05 PM");
}

// ---- the post list ----

class PostListTest : public ::testing::Test {
protected:
    // Shown at 300 by 400 and given one event-loop pass, so each test starts from a laid-out list.
    PostListTest() : list(host, InfoPageListStyle(true, TestFont())) {
        App();
        list.resize(300, 400);
        list.show();
        QCoreApplication::processEvents();
    }

    // Builds a post with a fixed name and date; a test passes an empty email where it needs
    // nothing to copy.
    static tagTICKETPOST Post(int id, const std::u16string& contents, const std::u16string& email = u"ann@example.com") {
        tagTICKETPOST post;
        post.ticketpostid = id;
        post.fullname = u"Ann Archer";
        post.email = dvx::String(email);
        post.displaydate = u"2 Jan 2007";
        post.contents = dvx::String(contents);
        return post;
    }

    dvx::test::ScriptedHost host;
    TicketPostListView list;
};

// Entries 0 to 3 are the note, the two billing entries and the post. Each formula adds the icon
// row, one line per text line, the margins and 1: the two-line note gives 2 * line, and the post's
// three lines give 3 * line plus a header line.
TEST_F(PostListTest, EntryHeightsFollowTheirFormulas) {
    tagNOTE note;
    note.contents = u"one\ntwo";
    tagTIMETRACK withNotes, withoutNotes;
    withNotes.notes = u"fixed";
    list.AddNote(note);
    list.AddBilling(withNotes);
    list.AddBilling(withoutNotes);
    list.AddPost(Post(1, u"a\nb\nc"));
    const PostListStyle& s = list.Style();
    const QFontMetrics normal(s.normal), header(s.header);
    const int m = s.margin, i = s.iconSize, line = normal.lineSpacing();
    ASSERT_EQ(i, 32);
    EXPECT_EQ(list.Entry(0).height, std::max(normal.height(), i) + 2 * line + 4 * m + 1);
    EXPECT_EQ(list.Entry(1).height, std::max(line, i) + line + line + 5 * m + 1);
    // Without notes the entry still holds one empty body line.
    EXPECT_EQ(list.Entry(2).height, list.Entry(1).height);
    EXPECT_EQ(list.Entry(3).height, header.lineSpacing() + std::max(line, i) + 3 * line + 6 * m + 1);
    EXPECT_EQ(list.TotalHeight(), list.Entry(0).height + list.Entry(1).height + list.Entry(2).height + list.Entry(3).height);

    // A narrower list measures again; removing the posts keeps notes and billing.
    const int before = list.Entry(3).height;
    // The long post has no breaks, so only it wraps more at 150 px; entry 3's three short lines
    // still fit, which keeps its height.
    list.AddPost(Post(2, std::u16string(200, u'x')));
    list.resize(150, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.Entry(3).height, before);
    // RemovePosts drops both posts and keeps the note and billing entries, so 3 entries remain.
    list.RemovePosts();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.TotalHeight(), list.Entry(0).height + list.Entry(1).height + list.Entry(2).height);
}

// ScrollOffset is zero at the top and negative below it. From the top, one line up stays at 0, one
// line down is -unit, and a page is the viewport height in whole units. A huge position clamps to
// viewport height minus total height, the lowest offset, where Down changes nothing.
TEST_F(PostListTest, ScrollingStaysWithinTheContentAndPaintsOnlyWhatIsInView) {
    for (int id = 1; id <= 40; ++id) list.AddPost(Post(id, u"Some words that take a line or two of the list."));
    const int unit = list.ScrollUnit();
    list.ScrollLines(-1);
    EXPECT_EQ(list.ScrollOffset(), 0);
    list.ScrollLines(+1);
    EXPECT_EQ(list.ScrollOffset(), -unit);
    list.ScrollPages(+1);
    EXPECT_EQ(list.ScrollOffset(), -unit - list.viewport()->height() / unit * unit);
    list.ScrollToPosition(1000000);
    EXPECT_EQ(list.ScrollOffset(), list.viewport()->height() - list.TotalHeight());
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.ScrollOffset(), list.viewport()->height() - list.TotalHeight());
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_GT(list.ScrollOffset(), list.viewport()->height() - list.TotalHeight());
    list.ScrollToTop();
    WheelDown(list.viewport());
    EXPECT_LT(list.ScrollOffset(), 0);
    // Only entries in view are painted: of the 40 posts, fewer than 10 are drawn.
    list.viewport()->repaint();
    EXPECT_GT(list.LastDrawnCount(), 0);
    EXPECT_LT(list.LastDrawnCount(), 10);
    EXPECT_TRUE(list.verticalScrollBar()->isEnabled());
}

// The entries are note 0, billing 1 and post 2. Each menu's name carries its menu id, and each
// menu lists only that entry's commands, with the post's email first.
TEST_F(PostListTest, CopyMenusPutTheWholeStoredValueOnTheClipboard) {
    tagNOTE note;
    note.contents = u"note text";
    tagTIMETRACK billing;
    billing.notes = u"billing notes";
    list.AddNote(note);
    list.AddBilling(billing);
    // The text is 5000 characters followed by a CRLF, so the clipboard must receive the stored
    // value whole, breaks included.
    const std::u16string longText = std::u16string(5000, u'w') + u"\r\nthe end";
    list.AddPost(Post(1, longText, u""));
    list.viewport()->repaint();

    struct Case {
        int entry, menu;
        std::vector<int> commands;
    } cases[] = {{0, CopyMenu::Note, {CopyMenu::CopyNoteContents}},
                 {1, CopyMenu::Billing, {CopyMenu::CopyBillingNotes}},
                 {2, CopyMenu::Post, {CopyMenu::CopyPostEmail, CopyMenu::CopyPostContents}}};
    for (const Case& c : cases) {
        dvx::AutoMenuPtr menu = list.BuildCopyMenu(c.entry);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), QStringLiteral("menu%1").arg(c.menu));
        std::vector<int> commands;
        for (QAction* action : menu->actions()) commands.push_back(action->data().toInt());
        EXPECT_EQ(commands, c.commands);
    }
    QClipboard* clipboard = QApplication::clipboard();
    ASSERT_TRUE(list.RunCopyCommand(2, CopyMenu::CopyPostContents));
    EXPECT_EQ(clipboard->text(), QString::fromStdU16String(longText));
    ASSERT_TRUE(list.RunCopyCommand(0, CopyMenu::CopyNoteContents));
    EXPECT_EQ(clipboard->text(), QStringLiteral("note text"));
    // The post's email is empty: copying it gives an empty clipboard and still succeeds without a
    // box.
    ASSERT_TRUE(list.RunCopyCommand(2, CopyMenu::CopyPostEmail));
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_TRUE(host.Boxes().empty());
    // A command that does not belong to the entry has no text to copy.
    EXPECT_FALSE(list.RunCopyCommand(1, CopyMenu::CopyPostEmail));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes().back().text, u"Unable to set clipboard text!");
    EXPECT_EQ(host.Boxes().back().icon, dvx::MessageIcon::Error);

    // Hit testing: the entries' last drawn rectangles; below the last there is none.
    EXPECT_EQ(list.HitTest(QPoint(10, 1)), 0);
    EXPECT_EQ(list.HitTest(QPoint(10, list.Entry(0).height + 1)), 1);
    // A repaint follows each scroll or removal. Scrolled to the bottom, the last pixel row falls
    // on the post; once the posts are removed nothing reaches that row, which gives -1.
    list.ScrollToPosition(1000000);
    list.viewport()->repaint();
    EXPECT_EQ(list.HitTest(QPoint(10, list.viewport()->height() - 1)), 2);
    list.RemovePosts();
    list.viewport()->repaint();
    EXPECT_EQ(list.HitTest(QPoint(10, list.viewport()->height() - 1)), -1);
}

// The timer fires once the menu's own loop is running, and the checks right after sendEvent rely
// on the menu having closed by then.
TEST_F(PostListTest, ARightClickOnAPostCopiesItsContents) {
    list.AddPost(Post(1, u"first post, whole"));
    list.AddPost(Post(2, u"second post, whole"));
    list.viewport()->repaint();
    QApplication::clipboard()->clear();
    QString menuName;
    // Chooses "Copy contents" in the menu once it is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        menuName = menu->objectName();
        menu->setActiveAction(menu->actions().at(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The point is 5 px into the second entry, the post with id 2.
    const QPoint at(20, list.Entry(1).top + 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &click);
    EXPECT_EQ(menuName, QStringLiteral("menu186"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("second post, whole"));
    EXPECT_TRUE(host.Boxes().empty());

    // Below the last entry no menu opens.
    const QPoint below(20, list.Entry(1).top + list.Entry(1).height + 5);
    QContextMenuEvent nowhere(QContextMenuEvent::Mouse, below, list.viewport()->mapToGlobal(below));
    bool opened = false;
    // Closes any popup that opened, so a wrong menu cannot keep sendEvent waiting, and records
    // that it happened.
    QTimer::singleShot(0, [&] {
        if (auto* menu = QApplication::activePopupWidget()) {
            opened = true;
            menu->close();
        }
    });
    QApplication::sendEvent(list.viewport(), &nowhere);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

// ---- the page strip ----

TEST(PageSelector, TwentyPagesOnANarrowStripShowTheRunFromTheSelectedPage) {
    // 240 px cannot hold 20 boxes. Selecting 7 with false sends no Notify and lays out first,
    // back, a run from 7, forward and last; the run's box at index i shows 5 + i, so index 2 shows
    // 7.
    App();
    PageSelector strip{PageSelectorStyle()};
    strip.resize(240, strip.StripHeight());
    strip.SetPageCount(20);
    EXPECT_EQ(strip.CurrentPage(), 1);
    EXPECT_EQ(strip.LayoutMode(), PageSelector::WithLast);
    QSignalSpy notified(&strip, &PageSelector::Notify);
    strip.SelectPage(7, false);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(strip.LayoutMode(), PageSelector::WithBoth);
    const QStringList boxes = strip.VisibleBoxes();
    ASSERT_GE(boxes.size(), 6);
    EXPECT_EQ(boxes.mid(0, 4), (QStringList{"1", "<", "7", "8"}));
    EXPECT_EQ(boxes.mid(boxes.size() - 2), (QStringList{">", "20"}));
    for (int i = 2; i < boxes.size() - 2; ++i) EXPECT_EQ(boxes[i].toInt(), 5 + i);

    // Page 1 shows only the last-page box, 19 and 20 only the first, and 2 both; at 2000 px every
    // page fits.
    struct Case {
        int selected;
        PageSelector::Mode mode;
    } modes[] = {{1, PageSelector::WithLast}, {20, PageSelector::WithFirst}, {19, PageSelector::WithFirst},
                 {2, PageSelector::WithBoth}};
    for (const Case& c : modes) {
        strip.SelectPage(c.selected, false);
        EXPECT_EQ(strip.LayoutMode(), c.mode) << c.selected;
    }
    strip.resize(2000, strip.StripHeight());
    strip.SelectPage(1, false);
    EXPECT_EQ(strip.LayoutMode(), PageSelector::AllPages);
    EXPECT_EQ(strip.VisibleBoxes().size(), 20);
}

// Tapping the already selected 7 sends nothing, and tapping 8 sends kPageSelected with 8. After
// takeFirst empties the spy, the taps on 20 and 1 bring the count to 2.
TEST(PageSelector, TapsSelectAndNotify) {
    App();
    PageSelector strip{PageSelectorStyle()};
    strip.resize(240, strip.StripHeight());
    strip.SetPageCount(20);
    strip.SelectPage(7, false);
    QSignalSpy notified(&strip, &PageSelector::Notify);
    auto tap = [&](const QRect& box) { QTest::mouseClick(&strip, Qt::LeftButton, {}, box.center()); };
    tap(strip.BoxOf(7));  // already selected: nothing
    EXPECT_EQ(notified.count(), 0);
    tap(strip.BoxOf(8));
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified.takeFirst(), (QList<QVariant>{PageSelector::kPageSelected, 8}));
    tap(strip.BoxOf(20));
    EXPECT_EQ(strip.CurrentPage(), 20);
    tap(strip.BoxOf(1));
    EXPECT_EQ(strip.CurrentPage(), 1);
    EXPECT_EQ(notified.count(), 2);

    // Cutting to 3 pages leaves page 1 current, and SelectPage with false still sends nothing, so
    // the count stays at 2.
    strip.SetPageCount(3);
    EXPECT_EQ(strip.CurrentPage(), 1);
    strip.SelectPage(3, false);
    EXPECT_EQ(strip.CurrentPage(), 3);
    EXPECT_EQ(notified.count(), 2);
}

// ---- the section stack ----

class SectionStackTest : public ::testing::Test {
protected:
    // Five sections with forms 60 to 100 px high, each holding a line edit for the focus to reach;
    // their ids are 140 to 144.
    SectionStackTest() : stack(SectionStackStyle(true, TestFont())) {
        App();
        stack.resize(300, 400);
        for (int i = 0; i < 5; ++i) {
            auto form = std::make_unique<QWidget>();
            form->resize(100, 60 + 10 * i);
            new QLineEdit(form.get());
            stack.AddSection(QStringLiteral("Section %1").arg(i + 1), 140 + i, std::move(form));
        }
        stack.SetPainting(true);
        stack.show();
        QCoreApplication::processEvents();
    }
    int Header() const { return stack.Style().headerHeight; }
    DialogListCtrl stack;
};

// With sections 2 and 4 open, the third form sits below three headers and a gap, to the right of
// the sign and two box margins. Opening section 0 pushes later forms down by its form height plus
// a gap above and below it, and closing it puts them back.
TEST_F(SectionStackTest, OpeningTheFirstSectionMovesTheOpenFormsBelowIt) {
    const DialogListStyle& s = stack.Style();
    EXPECT_EQ(Header(), 2 * QFontMetrics(s.titleFont).lineSpacing());
    stack.OpenSection(2);
    stack.OpenSection(4);
    stack.ScrollToPosition(0);
    const QRect third = stack.Form(2)->geometry();
    ASSERT_EQ(stack.ScrollOffset(), 0);
    const QRect fifth = stack.Form(4)->geometry();
    EXPECT_EQ(third.topLeft(), QPoint(s.signLength + 2 * s.boxMargin, 3 * Header() + s.bodyGap));
    EXPECT_EQ(third.width(), stack.ClientWidth() - 2 * s.boxMargin - s.signLength - s.bodyGap);

    stack.OpenSection(0);
    stack.ScrollToPosition(0);
    const int moved = stack.Form(0)->height() + 2 * s.bodyGap;
    EXPECT_EQ(stack.Form(0)->geometry().top(), Header() + s.bodyGap);
    EXPECT_EQ(stack.Form(2)->geometry(), third.translated(0, moved));
    EXPECT_EQ(stack.Form(4)->geometry(), fifth.translated(0, moved));
    EXPECT_TRUE(stack.Form(0)->isVisible());
    EXPECT_EQ(stack.FocusedSection(), 0);

    stack.CloseSection(0);
    stack.ScrollToPosition(0);
    EXPECT_FALSE(stack.Form(0)->isVisible());
    EXPECT_EQ(stack.Form(2)->geometry(), third);
    EXPECT_EQ(stack.Form(4)->geometry(), fifth);
}

// Five headers plus 40 px cannot show section 4's 100 px form, so opening it scrolls; one wheel
// notch from the top moves by one header. Closing it lets everything fit again, which brings the
// offset back to 0 and disables the scroll bar.
TEST_F(SectionStackTest, ClosingWhatNoLongerNeedsScrollingScrollsBackToTheTop) {
    stack.resize(300, 5 * Header() + 40);
    QCoreApplication::processEvents();
    stack.OpenSection(4);
    EXPECT_LT(stack.ScrollOffset(), 0);  // scrolled so the open section shows
    stack.ScrollToPosition(0);
    WheelDown(&stack);
    EXPECT_EQ(stack.ScrollOffset(), -Header());
    stack.CloseSection(4);
    EXPECT_EQ(stack.ScrollOffset(), 0);
    EXPECT_EQ(stack.SectionRect(0).top(), 0);
    EXPECT_FALSE(stack.findChild<QScrollBar*>()->isEnabled());
}

// Closed headers alternate by index: even ones on the background, odd ones on the alternate. The
// sampled rows are Header() + 1 for the focused section 1 near its gradient top, 1 and 2 *
// Header() + 1 for sections 0 and 2, 3 * Header() + 1 for section 3, and Header() - 1 for the
// separator under section 0.
TEST_F(SectionStackTest, ClosedSectionsAlternateAndTheFocusedOneShowsTheGradient) {
    const DialogListStyle& s = stack.Style();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(stack.HeaderBackground(i), i % 2 == 0 ? s.background : s.alternateBackground) << i;
    stack.FocusSection(1);
    EXPECT_EQ(stack.HeaderBackground(1), s.gradientTop);
    const QImage image = stack.grab().toImage();
    const QColor gradient = image.pixelColor(stack.ClientWidth() / 2, Header() + 1);
    EXPECT_LE(std::abs(gradient.red() - s.gradientTop.red()), 8);
    EXPECT_EQ(image.pixelColor(stack.ClientWidth() / 2, 1), s.background);
    EXPECT_EQ(image.pixelColor(stack.ClientWidth() / 2, Header() * 2 + 1), s.background);
    EXPECT_EQ(image.pixelColor(stack.ClientWidth() / 2, Header() * 3 + 1), s.alternateBackground);
    EXPECT_EQ(image.pixelColor(stack.ClientWidth() / 2, Header() - 1), s.separator);
}

// The first Down focuses section 0, and the next moves to 1 and marks 0 as WasFocused. Two Ups end
// on 0, the second leaving the focus there.
TEST_F(SectionStackTest, KeysAndTapsFocusAndToggle) {
    stack.setFocus();
    QTest::keyClick(&stack, Qt::Key_Down);
    EXPECT_EQ(stack.FocusedSection(), 0);
    QTest::keyClick(&stack, Qt::Key_Down);
    EXPECT_EQ(stack.FocusedSection(), 1);
    EXPECT_EQ(stack.FocusFlagsOf(0), DialogListCtrl::WasFocused);
    EXPECT_EQ(stack.FocusFlagsOf(1), DialogListCtrl::Focused);
    QTest::keyClick(&stack, Qt::Key_Up);
    QTest::keyClick(&stack, Qt::Key_Up);
    EXPECT_EQ(stack.FocusedSection(), 0);

    // A tap on a title focuses; a double tap opens; a tap on the box toggles.
    const QPoint title = stack.SectionRect(3).center();
    QTest::mouseClick(&stack, Qt::LeftButton, {}, title);
    EXPECT_EQ(stack.FocusedSection(), 3);
    EXPECT_FALSE(stack.IsOpen(3));
    QTest::mouseDClick(&stack, Qt::LeftButton, {}, title);
    EXPECT_TRUE(stack.IsOpen(3));
    // The open section's first control has the keyboard focus.
    EXPECT_TRUE(stack.Form(3)->isAncestorOf(QApplication::focusWidget()));
    const QRect r = stack.SectionRect(1);
    const DialogListStyle& s = stack.Style();
    // The tap falls on the middle of section 1's box, half a header down, and opens the section.
    QTest::mouseClick(&stack, Qt::LeftButton, {}, QPoint(r.left() + s.boxMargin + s.boxSize / 2, r.top() + Header() / 2));
    EXPECT_TRUE(stack.IsOpen(1));
}

}  // namespace
}  // namespace DorvexMobile::test
