#pragma once
#include <QDialog>

namespace DorvexMobile {

// "About...": the version and the maker's notice.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);
    static QString VersionText();
};

}  // namespace DorvexMobile
