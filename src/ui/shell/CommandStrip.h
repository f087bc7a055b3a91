#pragma once
#include <QWidget>
#include <QToolButton>

namespace DorvexMobile {

// The strip above the ticket list: the tree button "View All" (119), a spacer (151) and the
// "Sort" button (152). Each button is at most half the strip wide; the spacer takes the rest.
class CommandStrip : public QWidget {
    Q_OBJECT
public:
    explicit CommandStrip(QWidget* parent = nullptr);

    QToolButton* TreeButton() const { return tree_; }
    QToolButton* SortButton() const { return sort_; }
    QToolButton* Spacer() const { return spacer_; }

    void SetTreeCaption(const QString& caption);
    void SetSortCaption(const QString& caption);
    // Places the buttons for the strip's width.
    void Relayout(int width);
    QSize sizeHint() const override;

signals:
    void Command(int command);

private:
    QToolButton* MakeButton(int id, const QString& text);
    void resizeEvent(QResizeEvent*) override { Relayout(width()); }

    QToolButton* tree_;
    QToolButton* spacer_;
    QToolButton* sort_;
    QString treeCaption_;
    QString sortCaption_;
};

}  // namespace DorvexMobile
