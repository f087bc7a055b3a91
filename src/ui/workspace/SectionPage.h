#pragma once
#include "workspace/TicketPage.h"

namespace DorvexMobile {

class DialogListCtrl;

// The Reply and Release pages: a stack of sections and the "Update"/"Cancel" bar. The Reply page
// opens its first section the first time it is shown, the Release page both of its sections;
// later showings keep what the user opened or closed.
class SectionPage : public TicketPage {
    Q_OBJECT
public:
    struct SectionEntry {
        const char* title;
        int templateId;
    };
    enum Kind { Reply, Release };

    // largeScreen: -1 asks the screen.
    SectionPage(Kind kind, QWidget* parent, QWidget* barHost, int largeScreen = -1);

    void OnShown() override;
    QWidget* KeyTarget() override;
    DialogListCtrl* Stack() const { return stack_; }
    Kind PageKind() const { return kind_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind kind_;
    DialogListCtrl* stack_ = nullptr;
    bool firstShowing_ = true;
};

}  // namespace DorvexMobile
