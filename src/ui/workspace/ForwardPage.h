#pragma once
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <memory>

#include "app/QueuedRowWatch.h"
#include "workspace/TicketPage.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// The Forward page: the address, the text and "Quote Replies" (in the bar's menu). Every showing
// refills it from the queued forward; "Send" queues it when the user changed something.
class ForwardPage : public TicketPage {
    Q_OBJECT
public:
    ForwardPage(dvx::Host& host, QWidget* parent, QWidget* barHost);

    void OnShown() override;
    bool HandleCommand(int command) override;
    // "Send": the window closes once the forward is queued; nothing changed sends nothing and stays.
    void Save(std::function<void(bool mayClose)> finished) override;

    QMenu* Menu() const { return menu_.get(); }
    QAction* QuoteReplies() const { return quote_; }
    QLineEdit* Address() const { return address_; }
    QPlainTextEdit* Text() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void MarkModified();

    dvx::Host& host_;
    QueuedRowWatch<tagFORWARD> queued_;
    std::unique_ptr<QMenu> menu_;
    QAction* quote_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace DorvexMobile
