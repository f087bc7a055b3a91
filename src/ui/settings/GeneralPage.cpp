/*
 * Builds the General settings page as three labelled line edits, fills the URL and user name from
 * stored settings when the settings key already exists, and marks the page modified on any edit.
 * ValidateAndSave accepts at once when nothing changed; otherwise it demands a URL and a user
 * name, then writes the address as StoredServerAddress gives it, the user name, and the password's
 * MD5 digest only when a password was typed.
 */
#include "settings/GeneralPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ServerAddress.h"
#include "core/Host.h"
#include "core/MD5.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/Text.h"

namespace DorvexMobile {

using namespace SettingsIds;

namespace {

QLineEdit* Field(int id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // The object name carries the control id, so a field can be found by its id.
    field->setObjectName(IdName(id));
    return field;
}

}  // namespace

GeneralPage::GeneralPage(dvx::Host& host, QWidget* parent)
    : SettingsPage(Resource::GeneralPage, QStringLiteral("General"), host, parent) {
    auto* layout = new QVBoxLayout(this);
    url_ = Field(Control::ServerUrl, this);
    user_ = Field(Control::UserName, this);
    password_ = Field(Control::Password, this);
    password_->setEchoMode(QLineEdit::Password);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Server URL:", url_}, {"User Name:", user_}, {"Password:", password_}};
    for (const auto& [text, field] : rows) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
    }
    layout->addStretch(1);

    {
        // OpenExisting only reads: when nothing was ever saved the fields stay empty. The password
        // field is never filled, since only its digest is stored.
        dvx::RegistryKey key;
        dvx::String text;
        if (key.OpenExisting()) {
            if (key.ReadString(dvx::Settings::kServerUrl, text)) url_->setText(ToQString(text));
            if (key.ReadString(dvx::Settings::kUserName, text)) user_->setText(ToQString(text));
        }
    }
    // Connected after loading, because setText also emits textChanged and would otherwise mark an
    // untouched page modified.
    for (QLineEdit* field : {url_, user_, password_})
        connect(field, &QLineEdit::textChanged, this, [this] { SetModified(true); });
}

bool GeneralPage::ValidateAndSave() {
    // An unchanged page writes nothing and passes.
    if (!IsModified()) return Accept();
    if (url_->text().isEmpty()) {
        dvx::ShowError(host_, u"You must enter a URL.");
        return Refuse(url_);
    }
    if (user_->text().isEmpty()) {
        dvx::ShowError(host_, u"You must enter a user name.");
        return Refuse(user_);
    }
    // The digest of the password's bytes, as the command line stores it; the password itself
    // goes nowhere.
    dvx::String digest;
    // An empty password, or a digest that fails, leaves the stored digest as it was, so the
    // previous password still holds.
    const bool digested =
        !password_->text().isEmpty() && dvx::MD5::Digest(password_->text().toUtf8().toStdString(), digest);
    dvx::RegistryKey key;
    if (key.Open()) {
        // Its scheme in lower case, as dorvex stores it; what no check passes is kept as typed.
        const dvx::String typed = ToString(url_->text());
        dvx::String url = typed;
        StoredServerAddress(typed, url);
        key.WriteString(dvx::Settings::kServerUrl, url);
        key.WriteString(dvx::Settings::kUserName, ToString(user_->text()));
        if (digested) key.WriteString(dvx::Settings::kPasswordDigest, digest);
    }
    return Accept();
}

}  // namespace DorvexMobile
