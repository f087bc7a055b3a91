#pragma once
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <map>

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
    // The key of a command, or null.
    QPushButton* Key(int command) const;

signals:
    void Command(int command);

private:
    std::map<int, QPushButton*> keys_;
};

}  // namespace DorvexMobile
