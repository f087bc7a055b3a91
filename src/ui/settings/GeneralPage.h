#pragma once
#include <QLineEdit>

#include "settings/SettingsPage.h"

namespace DorvexMobile {

// "General": the server's URL, the user name and the password. The password is never shown; it
// is stored only as its digest, and only when one was typed.
class GeneralPage : public SettingsPage {
    Q_OBJECT
public:
    GeneralPage(dvx::Host& host, QWidget* parent);
    bool ValidateAndSave() override;

    QLineEdit* Url() const { return url_; }
    QLineEdit* UserName() const { return user_; }
    QLineEdit* Password() const { return password_; }

private:
    QLineEdit* url_;
    QLineEdit* user_;
    QLineEdit* password_;
};

}  // namespace DorvexMobile
