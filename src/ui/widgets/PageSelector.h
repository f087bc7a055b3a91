#pragma once
#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace DorvexMobile {

struct PageSelectorStyle {
    QColor background;
    QColor topLine{99, 147, 223};
    int minimumBoxWidth = 0;  // 0: twice the font's average character width
    int gap = 4;
    QColor boxBack{255, 255, 255};
    QColor boxText{0, 0, 0};
    QColor selectedBack{0, 187, 229};
    QColor selectedText{255, 255, 255};
};

// The strip of page numbers under the post list. With more pages than fit it shortens to the
// first page and "<", the pages from the selected one on, and ">" and the last page. A tap that
// selects a page notifies the parent (kPageSelected, the page number); the owner may select a
// page without notifying. Tab reaches the strip; Left, Right, Home and End then turn the pages
// as taps do.
class PageSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSelected = 0x8005;

    // Layout modes: all pages; first page and "<" before the run; ">" and the last page after
    // it; both.
    enum Mode { AllPages = 0, WithFirst = 1, WithLast = 2, WithBoth = 3 };

    PageSelector(PageSelectorStyle style, QWidget* parent = nullptr);

    // Pages 1..count, page 1 selected.
    void SetPageCount(int count);
    void SelectPage(int page, bool notify);
    // The selected page, or -1.
    int CurrentPage() const;
    int PageCount() const { return static_cast<int>(entries_.size()); }
    Mode LayoutMode() const { return mode_; }
    // A box in view: a page's, or "<" (kBack) or ">" (kForward).
    static constexpr int kBack = -1;
    static constexpr int kForward = -2;
    struct Box {
        QRect rect;
        int page = 0;
        QString Text() const;
    };
    // The boxes in view, left to right.
    std::vector<Box> Boxes() const;
    // The boxes as they read from left to right ("1", "<", "7", ...), for a reader or a test.
    QStringList VisibleBoxes() const;
    // A tap at a point of the strip.
    void Tap(const QPoint& at);
    // The selected page's box.
    QRect BoxOf(int page) const;
    int StripHeight() const;
    QSize sizeHint() const override;

signals:
    // Sent to the parent when a tap selected a page: code kPageSelected, the page number.
    void Notify(int code, int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        QRect box;
        int page = 0;
        int position = 0;  // 0 first, 2 last, 1 any other
        bool selected = false;
    };
    int MinimumBoxWidth() const;
    int BoxWidth(int page) const;
    void Relayout();
    // Tells a screen reader which page is selected now.
    void AnnounceSelection();

    PageSelectorStyle style_;
    std::vector<Entry> entries_;
    Mode mode_ = AllPages;
    QRect back_;     // "<"
    QRect forward_;  // ">"
};

}  // namespace DorvexMobile
