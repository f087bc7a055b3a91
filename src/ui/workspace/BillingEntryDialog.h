#pragma once
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "core/ChangeRecords.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SoftKeyBar;

// The billing entry dialog: worker, time worked, time billable (filled from the time worked when
// left empty or 0) and notes. "Done" refuses a time worked of 0 and a billable time above it.
class BillingEntryDialog : public QDialog {
    Q_OBJECT
public:
    // Queues the entry "Done" took; finished(true) closes the dialog, false keeps it open with what
    // was typed (a box has said why).
    using Saver = std::function<void(const tagBILLABLE& entry, std::function<void(bool saved)> finished)>;

    BillingEntryDialog(dvx::Host& host, const tagBILLABLE& entry, QWidget* parent = nullptr);

    // The entry as the user left it; valid after "Done".
    const tagBILLABLE& Entry() const { return entry_; }
    // "Done": validates and keeps the entry, has the saver queue it (when there is one) and closes
    // with Accepted once it is queued; or says why and stays.
    void Done();
    void SetSaver(Saver saver) { saver_ = std::move(saver); }
    // The entry is being queued: the dialog stays open until it is.
    bool Saving() const { return saving_; }
    void done(int result) override;

    QComboBox* Worker() const { return worker_; }
    QLineEdit* Worked() const { return worked_; }
    QLineEdit* Billable() const { return billable_; }
    QPlainTextEdit* Notes() const { return notes_; }
    SoftKeyBar* Bar() const { return bar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillBillableFromWorked();

    dvx::Host& host_;
    tagBILLABLE entry_;
    QComboBox* worker_;
    QLineEdit* worked_;
    QLineEdit* billable_;
    QPlainTextEdit* notes_;
    SoftKeyBar* bar_;
    Saver saver_;
    bool saving_ = false;
};

}  // namespace DorvexMobile
