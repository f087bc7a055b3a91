#pragma once
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>

#include "app/QueuedRowWatch.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class QueueDatabase;
class SavePlan;

// "Add Note": a ticket note or a user note, one queued per ticket. The section carries its own
// "dvxmod".
class NoteSection : public QWidget {
    Q_OBJECT
public:
    explicit NoteSection(dvx::Host& host, QWidget* parent = nullptr);

    // Refills from the queued note; without one "Ticket Note" is checked and the text stays.
    void Load(QueueDatabase& database, std::int32_t ticketid);
    // Adds the note to the plan when the user changed something. Asks first when another program
    // has queued a note for the ticket since it was shown; No stops the plan.
    void PlanSave(SavePlan& plan, QueueDatabase& database, std::int32_t ticketid);

    QRadioButton* TicketNote() const { return ticketNote_; }
    QRadioButton* UserNote() const { return userNote_; }
    QPlainTextEdit* Edit() const { return edit_; }

private:
    void MarkModified();

    dvx::Host& host_;
    QueuedRowWatch<tagNEWNOTE> queued_;
    QRadioButton* ticketNote_;
    QRadioButton* userNote_;
    QPlainTextEdit* edit_;
};

}  // namespace DorvexMobile
