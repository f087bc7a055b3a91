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
// right, each sending its command when pressed.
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

signals:
    void Command(int command);

private:
    void Place(QPushButton* key);

    std::map<int, QPushButton*> keys_;
    std::vector<QPushButton*> order_;
};

}  // namespace DorvexMobile
