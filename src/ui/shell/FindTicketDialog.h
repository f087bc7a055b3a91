#pragma once
#include <QDialog>
#include <QLineEdit>

namespace DorvexMobile {

// "Find Ticket": asks for the ticket id a person sees.
class FindTicketDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindTicketDialog(QWidget* owner);
    QString TicketId() const { return edit_->text(); }
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

}  // namespace DorvexMobile
