/*
 * "Add Note" edits the one queued note per ticket: a text and a choice between ticket note and
 * user note. Load refills the widgets from the queued row inside FillingFromDatabase and tells the
 * row watch what it found. PlanSave adds a queue step to the caller's SavePlan only when the
 * section's modified flag is set. A refused replacement stops the whole plan. The step's success
 * callback records the saved note as seen and clears the flag.
 */
#include "workspace/NoteSection.h"

#include <QButtonGroup>
#include <QGridLayout>

#include "app/QueueTexts.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/TabKeys.h"
#include "widgets/Text.h"
#include "workspace/PageFlags.h"
#include "workspace/SavePlan.h"

namespace DorvexMobile {

NoteSection::NoteSection(dvx::Host& host, QWidget* parent) : QWidget(parent), host_(host) {
    ticketNote_ = new QRadioButton(QStringLiteral("Ticket Note"), this);
    ticketNote_->setObjectName(IdName(1039));
    userNote_ = new QRadioButton(QStringLiteral("User Note"), this);
    userNote_->setObjectName(IdName(1040));
    auto* group = new QButtonGroup(this);
    group->addButton(ticketNote_);
    group->addButton(userNote_);
    // The two buttons are exclusive through the group, and a new section starts as a ticket note.
    ticketNote_->setChecked(true);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(IdName(1049));
    edit_->setAccessibleName(QStringLiteral("Note"));
    LetTabLeave(edit_);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ticketNote_, 0, 0, Qt::AlignLeft);
    layout->addWidget(userNote_, 0, 1, Qt::AlignRight);
    layout->addWidget(edit_, 1, 0, 1, 2);
    setFocusProxy(edit_);
    // Starts seven lines of the current font high.
    resize(200, 7 * fontMetrics().lineSpacing());
    connect(ticketNote_, &QRadioButton::clicked, this, &NoteSection::MarkModified);
    connect(userNote_, &QRadioButton::clicked, this, &NoteSection::MarkModified);
    connect(edit_, &QPlainTextEdit::textChanged, this, &NoteSection::MarkModified);
}

void NoteSection::MarkModified() {
    if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(this, kModifiedFlag, 1);
}

void NoteSection::Load(QueueDatabase& database, std::int32_t ticketid) {
    // The guard lives for the whole load, so the fills below do not mark the section modified.
    FillingFromDatabase filling(this);
    tagNEWNOTE note;
    bool found = false;
    // A failed read leaves the watch and every widget untouched.
    if (!ReadQueuedText(database, ticketid, note, found)) return;
    queued_.Seen(found ? &note : nullptr);
    if (!found) {
        ticketNote_->setChecked(true);
        return;
    }
    (note.type == 1 ? userNote_ : ticketNote_)->setChecked(true);
    edit_->setPlainText(ToQString(note.contents));
}

void NoteSection::PlanSave(SavePlan& plan, QueueDatabase& database, std::int32_t ticketid) {
    if (PageFlag(this, kModifiedFlag) == 0) return;
    tagNEWNOTE note;
    note.ticketid = ticketid;
    note.type = userNote_->isChecked() ? 1 : 0;
    note.contents = ToString(edit_->toPlainText());
    // When the watch refuses, Stop() ends the caller's plan as well, not only this section's part
    // of it.
    if (!queued_.MayReplace(database, ticketid, host_, u"note")) return plan.Stop();
    // The note is captured by value. The success callback clears the modified flag only after the
    // queue step succeeded.
    plan.Add({[note](QueueDatabase& queue) { return QueueNote(queue, note); }, u"Failed to update database!",
              [this, note] {
                  queued_.Seen(&note);
                  SetPageFlag(this, kModifiedFlag, 0);
              }});
}

}  // namespace DorvexMobile
