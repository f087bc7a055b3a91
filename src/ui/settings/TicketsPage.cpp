/*
 * Builds the "Tickets" page with three fields: posts per page, a read-only attachment folder that
 * is set through a folder chooser, and the largest attachment size. The constructor loads them
 * from dvx::Settings, and any later edit marks the page modified. When the sheet leaves the page
 * it calls ValidateAndSave, which checks the two numbers in that order and puts the data directory
 * in an empty location. It then writes all three values to the registry key and accepts.
 */
#include "settings/TicketsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/Host.h"
#include "core/Paths.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "settings/FolderChooser.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/Text.h"

namespace DorvexMobile {

using namespace SettingsIds;

TicketsPage::TicketsPage(dvx::Host& host, QWidget* parent)
    : SettingsPage(Resource::TicketsPage, QStringLiteral("Tickets"), host, parent) {
    auto* layout = new QVBoxLayout(this);

    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayRow = new QHBoxLayout(display);
    posts_ = new QLineEdit(display);
    posts_->setObjectName(IdName(Control::PostsPerPage));
    // The validator allows digits only, and also allows an empty field. Empty text reads as 0 in
    // ValidateAndSave and is refused there.
    posts_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), posts_));
    // The width fits six digits plus 12 pixels, one digit more than kMostPostsPerPage needs.
    posts_->setMaximumWidth(posts_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    auto* show = new QLabel(QStringLiteral("Show"), display);
    show->setBuddy(posts_);
    displayRow->addWidget(show);
    displayRow->addWidget(posts_);
    auto* perPage = new QLabel(QStringLiteral("ticket posts per page"), display);
    perPage->setWordWrap(true);
    displayRow->addWidget(perPage, 1);
    layout->addWidget(display);

    auto* attachments = new QGroupBox(QStringLiteral("Attachments"), this);
    auto* grid = new QGridLayout(attachments);
    location_ = new QLineEdit(attachments);
    location_->setObjectName(IdName(Control::SaveLocation));
    // Read-only, so the text changes only through the chooser or the empty-location fallback. Both
    // use setText, which still emits textChanged and so marks the page modified.
    location_->setReadOnly(true);
    choose_ = new QPushButton(QStringLiteral("..."), attachments);
    choose_->setObjectName(IdName(Control::ChooseFolder));
    choose_->setMaximumWidth(choose_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto* saveLabel = new QLabel(QStringLiteral("Save location:"), attachments);
    // The label's buddy is the button, since the field beside it cannot be edited.
    saveLabel->setBuddy(choose_);
    grid->addWidget(saveLabel, 0, 0, 1, 3);
    grid->addWidget(location_, 1, 0, 1, 2);
    grid->addWidget(choose_, 1, 2);
    // This field has no validator. UnsignedNumber later turns non-digits, or any value above
    // 0xFFFFFFFF, into 0.
    maxSize_ = new QLineEdit(attachments);
    maxSize_->setObjectName(IdName(Control::MaximumFileSize));
    auto* sizeLabel = new QLabel(QStringLiteral("Maximum file size:"), attachments);
    sizeLabel->setBuddy(maxSize_);
    grid->addWidget(sizeLabel, 2, 0, 1, 3);
    grid->addWidget(maxSize_, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("bytes"), attachments), 3, 1, 1, 2);
    grid->setColumnStretch(0, 1);
    layout->addWidget(attachments);
    layout->addStretch(1);

    // The stored values are filled in before textChanged is connected, so loading them does not
    // mark the page modified.
    posts_->setText(QString::number(dvx::Settings::ReadPostsPerPage()));
    maxSize_->setText(QString::number(dvx::Settings::ReadMaxAttachment()));
    location_->setText(ToQString(dvx::Settings::ReadAttachmentPath()));
    // Kept for the sheet; the page checks its values every time it is left.
    for (QLineEdit* field : {posts_, location_, maxSize_})
        connect(field, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(choose_, &QPushButton::clicked, this, &TicketsPage::OnChooseFolder);
}

void TicketsPage::OnChooseFolder() {
    // While the chooser is open the sheet is titled as the chooser.
    QWidget* sheet = window();
    const QString title = sheet->windowTitle();
    sheet->setWindowTitle(QString::fromLatin1(FolderChooser::kTitle));
    FolderChooser chooser(sheet, host_, location_->text());
    // The sheet's own title comes back whether the chooser was accepted or cancelled.
    const bool chosen = chooser.exec() == QDialog::Accepted;
    sheet->setWindowTitle(title);
    // OK without a folder keeps the location the user had.
    if (chosen && !chooser.Result().isEmpty()) location_->setText(chooser.Result());
}

bool TicketsPage::ValidateAndSave() {
    // A result of 0 covers an empty field, non-digits, a typed 0 and anything above 65535.
    const std::uint32_t posts = UnsignedNumber(posts_->text(), kMostPostsPerPage);
    if (posts == 0) {
        dvx::ShowAlert(host_, u"You must choose a value of at least 1 (one) for ticket posts per page.");
        // Refuse puts the focus on the field and returns false, so the sheet keeps this tab.
        return Refuse(posts_);
    }
    const std::uint32_t maxSize = UnsignedNumber(maxSize_->text());
    if (maxSize == 0) {
        dvx::ShowAlert(host_, u"You must choose a value of at least 1 (one) byte for maximum file size.");
        return Refuse(maxSize_);
    }
    if (location_->text().isEmpty()) {
        dvx::ShowAlert(host_,
                       u"No attachment save location was supplied.  The DorvexMobile directory will be used "
                       u"instead.");
        // This setText marks the page modified, but the Accept call below clears the flag again.
        location_->setText(ToQString(dvx::DataDirectory()));
    }
    dvx::RegistryKey key;
    // If the key cannot be opened, nothing is written and the page is still accepted.
    if (key.Open()) {
        key.WriteNumber(dvx::Settings::kPostsPerPage, posts);
        key.WriteNumber(dvx::Settings::kMaxAttachment, maxSize);
        key.WriteString(dvx::Settings::kAttachmentPath, ToString(location_->text()));
    }
    return Accept();
}

}  // namespace DorvexMobile
