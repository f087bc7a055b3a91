#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/CriticalSection.h"

class QScrollBar;

namespace DorvexMobile {

// The look of a section stack; the owner supplies every value.
struct DialogListStyle {
    QFont titleFont;
    int headerHeight = 0;  // set by headerHeightOf when that is given
    int bodyGap = 8;
    int separatorWidth = 1;
    QColor separator{198, 198, 204};
    int signLength = 10;
    int boxSize = 18;
    int boxBorderWidth = 2;
    int boxMargin = 4;
    QColor background, alternateBackground{240, 240, 240};
    QColor gradientTop{165, 198, 255}, gradientBottom;
    QColor boxFill{255, 255, 255}, focusedBoxFill{255, 255, 255};
    QColor title, focusedTitle{255, 255, 255};
    QColor sign, focusedSign;
    QColor boxBorder{127, 127, 127}, focusedBoxBorder{0, 0, 0};
    // Called once at creation with the title font's metrics; sets the header height.
    std::function<int(const QFontMetrics&)> headerHeightOf;
};

// A stack of sections under titled headers, each opened (its form shown below the header) or
// closed, in one vertically scrolling window. Forms are child widgets of the stack and keep
// their own height; opening or closing a section moves the forms below it.
class DialogListCtrl : public QWidget {
    Q_OBJECT
public:
    enum State { Open = 0, Closed = 1 };
    enum FocusFlags { NeverFocused = 0, Focused = 1, WasFocused = 2 };

    DialogListCtrl(DialogListStyle style, QWidget* parent = nullptr);
    ~DialogListCtrl() override;

    // Appends a closed section holding form (made a hidden child of the stack).
    bool AddSection(const QString& title, int templateId, std::unique_ptr<QWidget> form);
    void OpenSection(int index);
    void CloseSection(int index);
    void ToggleSection(int index);
    // -1 clears the focus.
    void FocusSection(int index);
    // Painting is off until the owner has added every section.
    void SetPainting(bool on);
    // Recomputes every section's rectangle (the drawing pass's layout) and places the forms.
    void RecomputeLayout();

    int Count() const;
    QWidget* Form(int index) const;
    QString Title(int index) const;
    int TemplateOf(int index) const;
    bool IsOpen(int index) const;
    int FocusFlagsOf(int index) const;
    int FocusedSection() const { return focused_; }
    QRect SectionRect(int index) const;
    int TotalHeight() const { return total_; }
    int ScrollOffset() const { return offset_; }
    int ClientWidth() const;
    const DialogListStyle& Style() const { return style_; }
    // The header colour a section shows now (for a reader or a test).
    QColor HeaderBackground(int index) const;

    void ScrollLines(int direction);
    void ScrollPages(int direction);
    void ScrollToPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Section {
        QString title;
        State state = Closed;
        int templateId = 0;
        int focus = NeverFocused;
        QRect rect;
        QWidget* form = nullptr;  // a child of the stack
    };
    int SectionHeight(const Section& section) const;
    int ExtraHeight(const Section& section) const;
    int MaxScroll() const;
    void SetOffset(int offset);
    void UpdateScrollBar();
    void ScrollIntoView(int index);
    int SectionAt(const QPoint& at) const;
    QRect BoxRect(const Section& section) const;
    // Tells a screen reader that a section was opened or closed.
    void AnnounceOpened(int index);
    void DrawSection(QPainter& painter, const Section& section, int number, bool focused) const;

    DialogListStyle style_;
    mutable dvx::CriticalSection lock_;
    std::vector<Section> sections_;
    int focused_ = -1;
    int offset_ = 0;  // 0 or negative
    int total_ = 0;
    bool painting_ = false;
    bool syncingBar_ = false;
    QScrollBar* bar_;
};

}  // namespace DorvexMobile
