/*
 * Lets the user pick where the local database file lives, and checks the choice when the page is
 * left. The constructor fills the field from the stored location, and Browse picks an existing .db
 * file. ValidateAndSave settles an empty field, makes the path whole and offers to create a
 * missing database before it stores the location. Re-indexing acts at once, apart from saving.
 */
#include "settings/DatabasePage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/DatabaseLocation.h"
#include "app/TicketDatabase.h"
#include "core/Host.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/Text.h"

namespace DorvexMobile {

using namespace SettingsIds;

DatabasePage::DatabasePage(dvx::Host& host, DatabaseResetListener* listener, QWidget* parent)
    : SettingsPage(Resource::DatabasePage, QStringLiteral("Database"), host, parent), listener_(listener) {
    auto* layout = new QVBoxLayout(this);
    location_ = new QLineEdit(this);
    location_->setObjectName(IdName(Control::DatabaseLocation));
    auto* label = new QLabel(QStringLiteral("Database Location:"), this);
    label->setBuddy(location_);
    layout->addWidget(label);
    layout->addWidget(location_);
    browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    browse_->setObjectName(IdName(Control::Browse));
    auto* browseRow = new QHBoxLayout;
    browseRow->addStretch(1);
    browseRow->addWidget(browse_);
    layout->addLayout(browseRow);

    auto* optimize = new QGroupBox(QStringLiteral("Optimize"), this);
    auto* optimizeLayout = new QVBoxLayout(optimize);
    reindex_ = new QPushButton(QStringLiteral("&Re-index database"), optimize);
    reindex_->setObjectName(IdName(Control::Reindex));
    optimizeLayout->addWidget(reindex_);
    layout->addWidget(optimize);
    layout->addStretch(1);

    dvx::String path;
    if (ReadDatabaseLocation(path)) location_->setText(ToQString(path));
    // The flag is kept, but the page checks the location every time it is left.
    connect(location_, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(browse_, &QPushButton::clicked, this, &DatabasePage::OnBrowse);
    connect(reindex_, &QPushButton::clicked, this, [this] { ReindexDatabase(host_); });
}

void DatabasePage::OnBrowse() {
    QFileDialog dialog(this, QStringLiteral("Choose Database..."));
    dialog.setObjectName(QStringLiteral("chooseDatabase"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("DorvexMobile Database Files (*.db)"));
    dialog.setDefaultSuffix(QStringLiteral("db"));
    const QFileInfo current(location_->text());
    // Starts in the current entry's folder when that folder exists; otherwise the dialog chooses.
    if (!location_->text().isEmpty() && current.dir().exists()) dialog.setDirectory(current.dir());
    // Cancelling leaves the field as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    location_->setText(dialog.selectedFiles().constFirst());
}

bool DatabasePage::ValidateAndSave() {
    bool chosenForTheUser = false;
    if (location_->text().isEmpty()) {
        if (!dvx::AskQuestion(host_,
                              u"You have not entered a database file name.  Would you like DorvexMobile to "
                              u"choose one for you?")) {
            dvx::ShowAlert(host_, u"You must provide a database file name before continuing.");
            // Refuse keeps the user on the page, at the empty field.
            return Refuse(location_);
        }
        location_->setText(ToQString(DefaultDatabaseLocation()));
        // The user already agreed to this location, so the create question below is skipped for
        // it.
        chosenForTheUser = true;
    }
    const QString whole = WholePath(location_->text());
    // The field shows the whole path exactly as it will be stored.
    if (whole != location_->text()) location_->setText(whole);
    const dvx::String path = ToString(whole);
    if (!DatabaseIsAt(path)) {
        if (!chosenForTheUser &&
            !dvx::AskQuestion(host_,
                              u"There is no valid DorvexMobile database at the location specified.  Would "
                              u"you like to create one there?")) {
            return Refuse(location_);
        }
        // Whether or not that worked, the location is the user's choice; the list says the rest.
        CreateDatabaseAt(path, host_, listener_);
    }
    // Reached only when a database was there or creation was attempted; declining creation
    // returned above.
    WriteDatabaseLocation(path);
    return Accept();
}

}  // namespace DorvexMobile
