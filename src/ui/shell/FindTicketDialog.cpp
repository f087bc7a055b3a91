/*
 * Builds the modal "Find Ticket" box: a centred, wrapped prompt over a single line edit, with Find
 * and Cancel buttons that close the dialog as accepted or rejected. The caller reads the typed
 * text afterwards through TicketId.
 */
#include "shell/FindTicketDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Ids.h"

namespace DorvexMobile {

FindTicketDialog::FindTicketDialog(QWidget* owner) : QDialog(owner) {
    // The object name becomes "id197" from Resource::FindTicketDialog, and the field below gets
    // "id1047" the same way.
    setObjectName(QStringLiteral("id%1").arg(Resource::FindTicketDialog));
    setWindowTitle(QStringLiteral("Find Ticket"));
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(QStringLiteral("Enter the Ticket ID of the Ticket you wish to find in the field below."), this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("id%1").arg(Control::FindTicketEdit));
    label->setBuddy(edit_);
    // The stretches above and below keep the prompt and field centred vertically however tall the
    // dialog is.
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(edit_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    edit_->setMinimumWidth(200);
    auto* keys = new QDialogButtonBox(this);
    keys->addButton(QStringLiteral("Find"), QDialogButtonBox::AcceptRole);
    keys->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(keys, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(keys, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(keys);
}

}  // namespace DorvexMobile
