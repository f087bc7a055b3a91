#include "shell/AboutBox.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/Ids.h"
#include "widgets/Icons.h"

namespace DorvexMobile {

QString AboutBox::VersionText() { return QStringLiteral("DorvexMobile 3.0.4.6 (Linux)"); }

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("id%1").arg(Resource::AboutBox));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);

    auto* version = new QGroupBox(QStringLiteral("Version"), this);
    auto* versionLayout = new QHBoxLayout(version);
    auto* icon = new QLabel(version);
    icon->setPixmap(dvx::ProgramIcon().pixmap(48, 48));
    auto* versionText = new QLabel(VersionText(), version);
    versionText->setObjectName(QStringLiteral("versionText"));
    versionLayout->addWidget(icon);
    versionLayout->addWidget(versionText, 1);
    layout->addWidget(version);

    auto* notice = new QGroupBox(this);
    auto* noticeLayout = new QVBoxLayout(notice);
    auto* noticeText = new QLabel(
        QStringLiteral("DorvexMobile keeps your help-desk tickets on this device, so you can work on them "
                       "without a network and send your changes with the next synchronization.\n\n"
                       "Copyright \u00A9 Dorvex. All rights reserved."),
        notice);
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText);
    layout->addWidget(notice, 1);

    auto* keys = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(keys, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(keys);
}

}  // namespace DorvexMobile
