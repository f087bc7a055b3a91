#pragma once
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

class QMenu;

namespace DorvexMobile {

// The object name of a widget with a control id or resource number: "id1000".
inline QString IdName(int id) { return QStringLiteral("id%1").arg(id); }

// A dialog's soft-key bar: its keys along the bottom, the first at the left and the others at the
// right, each sending its command when pressed. While the bar is in view, F1 presses its leftmost
// key and F2 its rightmost, as the handheld's two hardware keys did; Tab reaches the keys, and
// Return or Space presses the one that has the focus.
class SoftKeyBar : public QWidget {
    Q_OBJECT
public:
    SoftKeyBar(int resource, QWidget* parent);
    QPushButton* AddKey(const QString& text, int command);
    // A key that drops a menu down instead of sending a command ("Menu").
    QPushButton* AddMenuKey(const QString& text, QMenu* menu);
    // The leftmost and rightmost keys (F1 and F2 press them), or null.
    QPushButton* LeftKey() const { return order_.empty() ? nullptr : order_.front(); }
    QPushButton* RightKey() const { return order_.empty() ? nullptr : order_.back(); }
    // The key of a command, or null.
    QPushButton* Key(int command) const;
    // Return in the bar's dialog presses this key when the focused control does not take Return.
    void SetDefaultKey(int command);
    // Moves the keys in the Tab order to just after the last control of content, so that Tab
    // reads the content first and the keys below it last.
    void FollowInTabOrder(QWidget* content);

signals:
    void Command(int command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place(QPushButton* key);
    void PressEnd(bool left);

    std::map<int, QPushButton*> keys_;
    std::vector<QPushButton*> order_;
};

}  // namespace DorvexMobile
