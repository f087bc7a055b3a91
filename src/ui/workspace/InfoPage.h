#pragma once
#include <cstdint>

#include "workspace/TicketPage.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class AttachmentList;
class PageSelector;
class TicketPostListView;

// The Info page: the ticket's notes and billing entries, then one page of its posts, the files
// downloaded for it under them, and the page strip at the bottom when there is more than one page.
// Loaded once, when it is made.
class InfoPage : public TicketPage {
    Q_OBJECT
public:
    // largeScreen: -1 asks the screen.
    InfoPage(dvx::Host& host, QWidget* parent, int largeScreen = -1);

    QWidget* KeyTarget() override;
    TicketPostListView* List() const { return list_; }
    PageSelector* Selector() const { return selector_; }
    AttachmentList* Attachments() const { return attachments_; }
    bool SelectorVisible() const;
    int PostsPerPage() const { return perPage_; }
    int CurrentPage() const { return page_; }

    // A notification from the page strip: kPageSelected loads that page.
    void OnNotify(int code, int page);
    // Left and right turn the page while the strip is shown.
    void OnSideKey(int key);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();
    bool LoadNotes(std::int32_t ticketid);
    bool LoadBilling(std::int32_t ticketid);
    bool LoadPosts(std::int32_t ticketid, int page);
    void LoadPage(int page);

    dvx::Host& host_;
    TicketPostListView* list_ = nullptr;
    AttachmentList* attachments_ = nullptr;
    PageSelector* selector_ = nullptr;
    int perPage_ = 5;
    int page_ = 0;
};

}  // namespace DorvexMobile
