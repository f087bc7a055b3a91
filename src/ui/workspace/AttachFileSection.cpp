/*
 * Shows and checks the path of one file attached to a reply. The text box drives everything: each
 * change, whether typed, chosen with Browse, cleared by Detach or set by Fill, reruns Refresh.
 * Refresh asks AttachmentSizeLine about the path and switches between an editable box with
 * "Browse..." and a locked box with "Detach". Only changes made while the loading flag is clear
 * mark the owning page as modified. AcceptedPath is the value a save reads.
 */
#include "workspace/AttachFileSection.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include "widgets/SoftKeyBar.h"
#include "workspace/PageFlags.h"

namespace DorvexMobile {

QString AttachmentSizeLine(const QString& path) {
    // An empty path means no attachment, so the size line is blank rather than an error.
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("<invalid file name>");
    QFile file(path);
    // A directory exists but is not a file, so it also gives "<error>".
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("<error>");
    // Scaled in single precision as it has always been shown; the byte count itself is whole.
    const auto s = static_cast<unsigned long long>(file.size());
    const float size = static_cast<float>(s);
    if (s < 1024u) return QString::asprintf("Size: %llu bytes", s);
    // Example: 1536 bytes gives "Size: 1536 bytes (1.50 KB)"; each unit starts at 1024 times the
    // one before.
    if (s < 1048576u) return QString::asprintf("Size: %llu bytes (%.02f KB)", s, static_cast<double>(size / 1024.0f));
    if (s < 1073741824u)
        return QString::asprintf("Size: %llu bytes (%.02f MB)", s, static_cast<double>(size / 1048576.0f));
    return QString::asprintf("Size: %llu bytes (%.02f GB)", s, static_cast<double>(size / 1073741824.0f));
}

// page_ is the page whose modified flag a user edit sets; the widget itself is placed under
// parent.
AttachFileSection::AttachFileSection(QWidget* page, QWidget* parent) : QWidget(parent), page_(page) {
    auto* label = new QLabel(QStringLiteral("File:"), this);
    label->setObjectName(IdName(1060));
    box_ = new QLineEdit(this);
    box_->setObjectName(IdName(1048));
    label->setBuddy(box_);
    size_ = new QLabel(this);
    size_->setObjectName(IdName(1068));
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    browse_->setObjectName(IdName(1010));
    detach_ = new QPushButton(QStringLiteral("Detach"), this);
    detach_->setObjectName(IdName(1011));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(box_, 1, 0, 1, 2);
    layout->addWidget(size_, 2, 0);
    // Both keys share one place; exactly one is shown.
    layout->addWidget(browse_, 2, 1, Qt::AlignRight);
    // Refresh decides which of the two is visible, so they never overlap on screen.
    layout->addWidget(detach_, 2, 1, Qt::AlignRight);
    layout->setColumnStretch(0, 1);
    setFocusProxy(box_);
    resize(layout->sizeHint().expandedTo(QSize(200, 1)));
    connect(box_, &QLineEdit::textChanged, this, [this] {
        // Every change reruns Refresh, including Detach's clear, which unlocks the box and brings
        // back "Browse...".
        if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(page_, kModifiedFlag, 1);
        Refresh();
    });
    connect(browse_, &QPushButton::clicked, this, &AttachFileSection::Browse);
    connect(detach_, &QPushButton::clicked, this, [this] { box_->clear(); });
    Refresh();
}

void AttachFileSection::Fill(const QString& path) {
    // The setText call runs inside a FillingFromDatabase scope, so the change is taken as loaded
    // data and not as the user's edit.
    FillingFromDatabase filling(this);
    box_->setText(path);
}

std::optional<QString> AttachFileSection::AcceptedPath() const {
    const QString path = box_->text();
    // An empty box is an accepted value (no attachment); only a non-empty path that is not a file
    // is refused.
    if (path.isEmpty()) return path;
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    // The upload reads the file at synchronisation time, from wherever that runs.
    return info.absoluteFilePath();
}

void AttachFileSection::Browse() {
    QFileDialog dialog(this, QStringLiteral("Attach File"));
    // The Qt dialog is used instead of the platform's own chooser.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    // A cancelled dialog, or one with no selection, leaves the box as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    box_->setText(dialog.selectedFiles().front());
}

void AttachFileSection::Refresh() {
    const QString line = AttachmentSizeLine(box_->text());
    size_->setText(line);
    // Only an openable file yields a line starting "Size:", so a missing or unreadable path keeps
    // the box editable and "Browse..." offered.
    const bool sized = line.startsWith(QLatin1String("Size:"));
    box_->setEnabled(!sized);
    browse_->setVisible(!sized);
    detach_->setVisible(sized);
}

}  // namespace DorvexMobile
