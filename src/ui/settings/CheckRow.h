#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace DorvexMobile {

// A check box whose text wraps on a narrow screen: the box, then its text as a label that toggles
// the box when tapped. Disable the row, not the box, so that the text greys with it.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    CheckRow(const QString& text, int id, QWidget* parent);
    QCheckBox* Box() const { return box_; }
    QLabel* Text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* box_;
    QLabel* text_;
};

}  // namespace DorvexMobile
