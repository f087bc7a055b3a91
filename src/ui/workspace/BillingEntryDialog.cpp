/*
 * Edits one billing entry: who did the work, minutes worked, minutes billable and notes. The
 * constructor fills the fields from the entry and the current login. The event filter adjusts
 * caret and selection on focus and copies the time worked into an empty billable field. Done
 * validates, writes the fields back into entry_, and either accepts at once or passes the entry to
 * the saver. While the saver runs, done() ignores every close request, and only its callback can
 * close the dialog.
 */
#include "workspace/BillingEntryDialog.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "app/LoginData.h"
#include "app/QueueBilling.h"
#include "core/Host.h"
#include "widgets/DialogPlace.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/TabKeys.h"
#include "widgets/Text.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {
namespace {

QLineEdit* NumberField(int id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(IdName(id));
    field->setAlignment(Qt::AlignCenter);
    // At most nine digits, so any value always fits in an int; signs and other characters cannot
    // be typed.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    return field;
}

// A field's digits as minutes; empty (or anything else) is 0.
std::int32_t Minutes(const QLineEdit* field) {
    bool ok = false;
    const int value = field->text().toInt(&ok);
    // An empty or unreadable field gives 0 through ok being false.
    return ok && value > 0 ? value : 0;
}

// A field's label, which also names the field to a screen reader.
QLabel* Label(const char* text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setBuddy(field);
    // Example: "Worker:" gives the accessible name "Worker".
    field->setAccessibleName(label->text().chopped(1));
    return label;
}

}  // namespace

BillingEntryDialog::BillingEntryDialog(dvx::Host& host, const tagBILLABLE& entry, QWidget* parent)
    : QDialog(parent), host_(host), entry_(entry) {
    setObjectName(IdName(181));
    setWindowTitle(QStringLiteral("Billing Entry"));
    setModal(true);
    worker_ = new QComboBox(this);
    worker_->setObjectName(IdName(1067));
    worked_ = NumberField(1047, this);
    billable_ = NumberField(1048, this);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(IdName(1038));
    // Lets Tab move focus on past the notes instead of being typed into them.
    LetTabLeave(notes_);
    bar_ = new SoftKeyBar(182, this);
    bar_->AddKey(QStringLiteral("Done"), Workspace::Command::Ok);
    bar_->AddKey(QStringLiteral("Cancel"), Workspace::Command::Cancel);
    // Return in a number field is Done; Escape is Cancel, as in every dialog.
    bar_->SetDefaultKey(Workspace::Command::Ok);
    connect(bar_, &SoftKeyBar::Command, this, [this](int command) {
        if (command == Workspace::Command::Ok) Done();
        if (command == Workspace::Command::Cancel) reject();
    });

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label("Worker:", worker_, this), 0, 0, 1, 2);
    layout->addWidget(worker_, 1, 0, 1, 2);
    layout->addWidget(Label("Worked:", worked_, this), 2, 0);
    layout->addWidget(Label("Billable:", billable_, this), 2, 1);
    layout->addWidget(worked_, 3, 0);
    layout->addWidget(billable_, 3, 1);
    layout->addWidget(Label("Notes:", notes_, this), 4, 0, 1, 2);
    layout->addWidget(notes_, 5, 0, 1, 2);
    layout->setRowStretch(5, 1);
    layout->addWidget(bar_, 6, 0, 1, 2);

    {
        const LoginSnapshotPtr login = CurrentLogin();
        for (const tagSTAFFMEMBER& staff : login->staff) {
            // Each item keeps the staff id as its data; Done writes it to workerid.
            worker_->addItem(ToQString(staff.fullname), staff.staffid);
            // The logged-in staff member, also when an existing entry is edited.
            if (staff.staffid == login->staffid) worker_->setCurrentIndex(worker_->count() - 1);
        }
    }
    // Existing times are shown as plain digit strings so they pass the field's validator.
    worked_->setText(QString::number(entry_.timespent));
    billable_->setText(QString::number(entry_.timebillable));
    notes_->setPlainText(ToQString(entry_.notes));
    for (QWidget* field : {static_cast<QWidget*>(worked_), static_cast<QWidget*>(billable_),
                           static_cast<QWidget*>(notes_)})
        field->installEventFilter(this);
    PlaceOverOwner(*this, parent);
}

bool BillingEntryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == worked_ || watched == billable_) {
            // After the focus change has placed the caret, or it would undo the selection.
            auto* field = static_cast<QLineEdit*>(watched);
            // Example: tabbing into "Worked" selects its whole value, so typing replaces it.
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
        } else if (watched == notes_) {
            // The caret goes to the end of the notes, ready to add to them.
            notes_->moveCursor(QTextCursor::End);
        }
    } else if (event->type() == QEvent::FocusOut && watched == worked_) {
        // Leaving the worked field is when the billable time gets filled in.
        FillBillableFromWorked();
    }
    return QDialog::eventFilter(watched, event);
}

void BillingEntryDialog::FillBillableFromWorked() {
    // Example: worked "30" and billable "" or "0" turn billable into "30"; any other billable
    // value stays as it is.
    if (Minutes(billable_) == 0) billable_->setText(worked_->text());
}

void BillingEntryDialog::Done() {
    // A second Done while the entry is being queued does nothing, so it is never queued twice.
    if (saving_) return;
    const std::int32_t worked = Minutes(worked_);
    // Left empty, the billable time is the time worked, as dorvex bill takes it.
    const std::int32_t billable = billable_->text().isEmpty() ? worked : Minutes(billable_);
    if (const BillingTimes problem = CheckBillingTimes(worked, billable); problem != BillingTimes::Valid) {
        dvx::ShowAlert(host_, BillingTimesAlert(problem));
        // The field to fix gets focus and has its text selected: the worked field when nothing was
        // worked, otherwise the billable one.
        QLineEdit* field = problem == BillingTimes::NothingWorked ? worked_ : billable_;
        field->setFocus();
        field->selectAll();
        return;
    }
    // With no staff listed there is no current item, and the entry keeps its incoming workerid.
    if (worker_->currentIndex() >= 0) entry_.workerid = worker_->currentData().toInt();
    entry_.timespent = worked;
    entry_.timebillable = billable;
    entry_.notes = ToString(notes_->toPlainText());
    // Without a saver the entry is only kept in entry_ for the caller to read through Entry().
    if (!saver_) return accept();
    saving_ = true;
    saver_(entry_, [this](bool saved) {
        // Cleared before accept(), because done() refuses to close while saving_ is set.
        saving_ = false;
        if (saved) accept();
    });
}

void BillingEntryDialog::done(int result) {
    // Escape, Cancel or a window close during the saver's work is dropped, so the dialog the
    // callback uses stays open until it has run.
    if (!saving_) QDialog::done(result);
}

}  // namespace DorvexMobile
