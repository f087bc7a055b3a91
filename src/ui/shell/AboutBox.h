#pragma once
#include <QDialog>

namespace DorvexMobile {

// "About...": the version and the maker's notice.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);
    static QString VersionText();

protected:
    // Sized when shown, within its maximum size, to the height its wrapped texts need.
    void showEvent(QShowEvent* event) override;
};

}  // namespace DorvexMobile
