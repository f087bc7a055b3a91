/*
 * Shows synchronisation errors as an HTML table in a dialog placed over its owner.
 * SyncErrorListHtml renders one row per error with alternating backgrounds. ShowSyncErrorList
 * builds the dialog, fills it and shows it. The dialog then lives on its own until it is closed.
 */
#include "shell/SyncErrorList.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "shell/Ids.h"
#include "widgets/DialogPlace.h"
#include "widgets/Text.h"

namespace DorvexMobile {

QString SyncErrorListHtml(const std::vector<tagSYNCERROR>& errors) {
    QString html = QStringLiteral(
        "<html><body style=\"border:0;margin:0;padding:0;\"><table border=\"0\" cellspacing=\"0\" width=\"100%\">");
    int count = 0;
    for (const tagSYNCERROR& e : errors) {
        // Each cell reads like "T-12: 'timeout'". The whole cell is HTML-escaped, so text in a
        // message cannot add markup.
        const QString cell = QStringLiteral("%1: '%2'").arg(ToQString(e.ticketdisplayid), ToQString(e.message));
        // Even rows are white and odd rows light grey, starting with white.
        html += QStringLiteral("<tr><td bgcolor=\"%1\"><font color=\"#D22027\">%2</font></td></tr>")
                    .arg(count % 2 == 0 ? QStringLiteral("#FFFFFF") : QStringLiteral("#F0F0F0"), cell.toHtmlEscaped());
        ++count;
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

SyncErrorList::SyncErrorList(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("id%1").arg(Resource::ErrorListDialog));
    setWindowTitle(QStringLiteral("Sync Errors"));
    // The dialog frees itself when closed, which is why ShowSyncErrorList releases its pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("id%1").arg(Control::ErrorListView));
    // Clicked links are not followed inside the view.
    view_->setOpenLinks(false);
    view_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(view_);
    auto* keys = new QDialogButtonBox(this);
    QPushButton* dismiss = keys->addButton(QStringLiteral("Dismiss"), QDialogButtonBox::AcceptRole);
    dismiss->setObjectName(QStringLiteral("id%1").arg(Resource::ErrorListMenuBar));
    connect(keys, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(keys);
    PlaceOverOwner(*this, owner);
}

bool SyncErrorList::Fill(const std::vector<tagSYNCERROR>& errors) {
    view_->clear();
    view_->setHtml(SyncErrorListHtml(errors));
    return true;
}

void SyncErrorList::CoverLowerHalf(const QWidget& window) {
    const QRect area = window.geometry();
    // The height is the remainder, not half again, so odd heights are fully covered. E.g. a height
    // of 481 gives top+240 and a height of 241.
    setGeometry(area.left(), area.top() + area.height() / 2, area.width(), area.height() - area.height() / 2);
}

ErrorListShown ShowSyncErrorList(QWidget* owner, const std::vector<tagSYNCERROR>& errors) {
    auto list = std::make_unique<SyncErrorList>(owner);
    if (!list->Fill(errors)) return ErrorListShown::FillFailed;
    // Until this point the unique_ptr deletes the dialog on an early return; after release the
    // dialog owns itself.
    list.release()->show();  // deletes itself on close
    return ErrorListShown::Shown;
}

}  // namespace DorvexMobile
