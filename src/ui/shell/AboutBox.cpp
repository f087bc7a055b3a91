/*
 * Builds the About dialog. One group holds the program icon beside the version text, a second
 * holds the notice, and an OK button accepts the dialog. Because the labels wrap, showEvent sizes
 * the window to the height they need at its preferred width.
 */
#include "shell/AboutBox.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/Ids.h"
#include "widgets/Icons.h"

namespace DorvexMobile {

// A fixed text, shown in the version group.
QString AboutBox::VersionText() { return QStringLiteral("DorvexMobile 3.0.4.6 (Linux)"); }

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
    // The object name is "id" followed by the resource number.
    setObjectName(QStringLiteral("id%1").arg(Resource::AboutBox));
    setWindowTitle(QStringLiteral("About"));
    // Small margins and wrapped texts: the box fits a 240 x 320 screen with every word in view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* version = new QGroupBox(QStringLiteral("Version"), this);
    auto* versionLayout = new QHBoxLayout(version);
    versionLayout->setContentsMargins(6, 4, 6, 4);
    auto* icon = new QLabel(version);
    // The icon is drawn at 32 by 32 pixels and aligned to the top of the row.
    icon->setPixmap(dvx::ProgramIcon().pixmap(32, 32));
    auto* versionText = new QLabel(VersionText(), version);
    versionText->setObjectName(QStringLiteral("versionText"));
    versionText->setWordWrap(true);
    versionLayout->addWidget(icon, 0, Qt::AlignTop);
    versionLayout->addWidget(versionText, 1);
    layout->addWidget(version);

    auto* notice = new QGroupBox(this);
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(6, 4, 6, 4);
    auto* noticeText = new QLabel(
        QStringLiteral("DorvexMobile keeps your help-desk tickets on this device, so you can work on them "
                       "without a network and send your changes with the next synchronization.\n\n"
                       "Copyright \u00A9 Dorvex. All rights reserved."),
        notice);
    noticeText->setObjectName(QStringLiteral("noticeText"));
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText);
    // Stretch 1 gives the notice group any spare height.
    layout->addWidget(notice, 1);

    auto* keys = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(keys, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(keys);
}

void AboutBox::showEvent(QShowEvent* event) {
    // A top-level window does not grow for its wrapped labels by itself.
    const int width = std::min(maximumWidth(), sizeHint().width());
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    resize(width, std::min(maximumHeight(), height));
    QDialog::showEvent(event);
}

}  // namespace DorvexMobile
