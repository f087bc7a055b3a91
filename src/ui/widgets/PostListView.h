#pragma once
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <vector>

#include "core/PostRecords.h"
#include "widgets/MsgRoute.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// The look of the post list; the Info page fills it (InfoPageListStyle).
struct PostListStyle {
    QFont normal;
    QFont header;
    int margin = 4;
    int iconSize = 16;
    QColor noteBack, noteText, noteBottom, noteSeparator;
    QColor postBack, postText, postBottom, postSeparator;
    QColor billingBack, billingText, billingBottom, billingSeparator;
    QPixmap noteIcon;
    QPixmap billingIcon;
    std::array<QPixmap, 4> badges;  // STAFF, USER, THIRD PARTY, RECIPIENT; 18 px high
};

// One entry of the list: a note, a post or a billing entry with its measured heights.
struct PostListEntry {
    enum Type { Note = 1, Post = 2, Billing = 3 };
    Type type = Post;
    tagNOTE note;
    tagTICKETPOST post;
    tagTIMETRACK billing;
    int height = 0;
    int bodyHeight = 0;
    int top = 0;  // at the last drawing, for hit testing
};

// The texts of an entry's rows, as drawn.
QString NoteHeading(const tagNOTE& note, std::int64_t now);
QString BillingHeading(const tagTIMETRACK& entry);
QString BillingTimes(const tagTIMETRACK& entry);

// Copy menus and their commands.
namespace CopyMenu {
inline constexpr int Note = 184;
inline constexpr int Billing = 185;
inline constexpr int Post = 186;
inline constexpr int CopyNoteContents = 40069;
inline constexpr int CopyBillingNotes = 40073;
inline constexpr int CopyPostEmail = 40076;
inline constexpr int CopyPostContents = 40077;
}  // namespace CopyMenu

// The Info page's list: notes, billing entries and posts one below the other, measured and drawn
// by one wrapping routine, scrolled in units of the window font's character height. Up and down
// scroll a page; left and right are handed on (SideKey) to turn the post page. Holding a finger
// on an entry, or a right click, opens its copy menu; the Menu key opens the menu of the current
// entry, the one at the top of the view, which is also the one a screen reader announces.
class TicketPostListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    TicketPostListView(dvx::Host& host, PostListStyle style, QWidget* parent = nullptr);

    void AddNote(const tagNOTE& note);
    void AddBilling(const tagTIMETRACK& entry);
    void AddPost(const tagTICKETPOST& post);
    void RemovePosts();
    // Off while entries are replaced; turning it on repaints.
    void SetPainting(bool on);

    int Count() const { return static_cast<int>(entries_.size()); }
    const PostListEntry& Entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }
    const PostListStyle& Style() const { return style_; }
    int TotalHeight() const { return total_; }
    int ScrollOffset() const { return offset_; }
    int ScrollUnit() const;
    // Entries drawn by the last paint.
    int LastDrawnCount() const { return drawn_; }

    // Scrolling as the scroll bar asks for it: lines and pages up (-1) or down (+1), the top.
    void ScrollLines(int direction);
    void ScrollPages(int direction);
    void ScrollToTop();
    void ScrollToPosition(int position);

    // The entry whose last drawn rectangle holds the point (viewport coordinates), or -1.
    int HitTest(const QPoint& at) const;
    // Where an entry is now, in viewport coordinates, drawn or not.
    QRect EntryRect(int index) const;
    // The entry at the top of the view, or -1 when the list is empty.
    int CurrentEntry() const;
    // What a reader hears of an entry: its header line(s), and its text.
    QString EntryHeading(int index) const;
    QString EntryText(int index) const;
    // The copy menu of an entry (null for none); the chosen command runs with RunCopyCommand.
    dvx::AutoMenuPtr BuildCopyMenu(int entry) const;
    // Puts the stored text of the entry for the copy command on the clipboard; reports failures.
    bool RunCopyCommand(int entry, int command);
    // Press-and-hold at a point: the entry's menu, and the copy chosen from it.
    void OpenCopyMenu(const QPoint& at, const QPoint& global);
    void OpenCopyMenuOf(int entry, const QPoint& global);

signals:
    // Left or right arrow, handed on to the page.
    void SideKey(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Measure(PostListEntry& entry) const;
    void Add(PostListEntry entry);
    void DrawEntry(QPainter& painter, const PostListEntry& entry, int top, int width) const;
    void SetOffset(int offset);
    void UpdateScrollBar();
    int MaxScroll() const;
    // Tells a screen reader when the current entry changed while the list has the focus.
    void AnnounceCurrent(bool always = false);

    dvx::Host& host_;
    PostListStyle style_;
    std::vector<PostListEntry> entries_;
    int total_ = 0;
    int offset_ = 0;  // 0 or negative
    int measuredWidth_ = -1;
    bool painting_ = true;
    bool syncingBar_ = false;
    mutable int drawn_ = 0;
    int announced_ = -1;
};

}  // namespace DorvexMobile
