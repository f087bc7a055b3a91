/*
 * The Info page shows the current ticket read-only: notes, billing entries, one page of posts, the
 * attachment list and, when posts span more than one page, a page strip. The constructor runs the
 * notes, billing and posts loads in turn with painting switched off. Each load opens its own
 * TicketDatabase and returns false on failure, and a failed load only warns. Later page turns come
 * from the strip's notification or from Left and Right keys in the list, and go through LoadPage
 * back into LoadPosts. Relayout splits the height between list, attachments and strip after every
 * load and resize.
 */
#include "workspace/InfoPage.h"

#include <QKeyEvent>
#include <vector>

#include "app/TicketContents.h"
#include "app/TicketDatabase.h"
#include "core/AutoWaitCursor.h"
#include "core/Host.h"
#include "core/PostRecords.h"
#include "core/Settings.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "workspace/AttachmentList.h"
#include "workspace/CurrentTicket.h"
#include "workspace/InfoStyle.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {
namespace {

void Warn(dvx::Host& host, const char16_t* text) {
    host.ShowMessage(u"Error", text, dvx::MessageButtons::Ok, dvx::MessageIcon::Exclamation);
}

// Copies the record while the lock is held and returns the copy, so callers hold no lock while
// they read it.
TicketRecord CurrentTicketRecord() {
    CurrentTicket ticket;
    return *ticket;
}

std::int32_t CurrentTicketId() { return CurrentTicketRecord().ticketid; }

}  // namespace

InfoPage::InfoPage(dvx::Host& host, QWidget* parent, int largeScreen)
    : TicketPage(Workspace::Resource::InfoPage, parent), host_(host) {
    dvx::AutoWaitCursor wait(host_);
    // A negative argument asks the primary screen; 0 means small and any other value means large.
    const bool large = largeScreen < 0 ? IsLargeScreen() : largeScreen != 0;
    const QFont font = DisplayFont();
    list_ = new TicketPostListView(host_, InfoPageListStyle(large, font), this);
    // Made between the two, so that Tab reaches it after the posts and before the page strip.
    attachments_ = new AttachmentList(host_, this);
    selector_ = new PageSelector(InfoPageSelectorStyle(), this);
    selector_->hide();
    connect(selector_, &PageSelector::Notify, this, &InfoPage::OnNotify);
    connect(list_, &TicketPostListView::SideKey, this, &InfoPage::OnSideKey);
    // At least one post per page, even when the setting reads 0 or less.
    perPage_ = std::max<int>(1, dvx::Settings::ReadPostsPerPage());
    page_ = 0;

    // Painting stays off while the rows are added, and is switched back on even when a load
    // failed.
    list_->SetPainting(false);
    const std::int32_t ticketid = CurrentTicketId();
    // Each load reports its own failure; the others still run.
    if (!LoadNotes(ticketid)) Warn(host_, u"One or more notes associated with the Ticket could not be retrieved!");
    if (!LoadBilling(ticketid))
        Warn(host_, u"One or more billing entries associated with the Ticket could not be retrieved!");
    if (!LoadPosts(ticketid, 1)) Warn(host_, u"One or more posts associated with the Ticket could not be retrieved!");
    attachments_->Load(CurrentTicketRecord());
    list_->SetPainting(true);
    Relayout();
}

QWidget* InfoPage::KeyTarget() { return list_; }

bool InfoPage::SelectorVisible() const { return !selector_->isHidden(); }

bool InfoPage::LoadNotes(std::int32_t ticketid) {
    TicketDatabase database;
    std::vector<tagNOTE> notes;
    if (!database.OpenConfigured(host_) || !ReadTicketNotes(database, ticketid, notes)) return false;
    for (const tagNOTE& note : notes) list_->AddNote(note);
    return true;
}

bool InfoPage::LoadBilling(std::int32_t ticketid) {
    TicketDatabase database;
    std::vector<tagTIMETRACK> entries;
    if (!database.OpenConfigured(host_) || !ReadTicketBilling(database, ticketid, entries)) return false;
    for (const tagTIMETRACK& entry : entries) list_->AddBilling(entry);
    return true;
}

bool InfoPage::LoadPosts(std::int32_t ticketid, int page) {
    TicketDatabase database;
    int count = 0;
    std::vector<tagTICKETPOST> posts;
    if (!database.OpenConfigured(host_) || !CountTicketPosts(database, ticketid, count)) return false;
    // A ticket without posts is a success, and the list and strip are left as they were.
    if (count == 0) return true;
    if (!ReadTicketPostPage(database, ticketid, page, perPage_, posts)) return false;
    // Old posts are removed only after the new page has been read, so a failed read keeps the page
    // already shown.
    list_->RemovePosts();
    for (const tagTICKETPOST& post : posts) list_->AddPost(post);
    list_->ScrollToTop();
    const int pages = PagesOfPosts(count, perPage_);
    if (pages <= 1) {
        selector_->hide();
    } else {
        // The page count is reset only when it changed. A page below 1, such as the 0 held before
        // any turn, is shown as page 1.
        if (selector_->PageCount() != pages) selector_->SetPageCount(pages);
        selector_->SelectPage(std::max(page, 1), false);
        selector_->show();
    }
    Relayout();
    return true;
}

void InfoPage::LoadPage(int page) {
    // page_ takes the requested page even when its load then fails.
    page_ = page;
    list_->SetPainting(false);
    if (!LoadPosts(CurrentTicketId(), page))
        Warn(host_, u"One or more posts associated with the Ticket could not be retrieved!");
    list_->SetPainting(true);
}

void InfoPage::OnNotify(int code, int page) {
    if (code == PageSelector::kPageSelected) LoadPage(page);
}

void InfoPage::OnSideKey(int key) {
    if (!SelectorVisible()) return;
    const int current = selector_->CurrentPage();
    // Turning stops at the ends: Left does nothing on page 1, and Right does nothing on the last
    // page.
    if (key == Qt::Key_Left && current > 1) selector_->SelectPage(current - 1, true);
    if (key == Qt::Key_Right && current < selector_->PageCount()) selector_->SelectPage(current + 1, true);
}

void InfoPage::resizeEvent(QResizeEvent* event) {
    TicketPage::resizeEvent(event);
    Relayout();
}

void InfoPage::Relayout() {
    const int strip = SelectorVisible() ? selector_->StripHeight() : 0;
    // The attachments get at most a third of the page, and the list takes whatever is left above
    // them and the strip. For example, on a page 300 high with a 30-high strip and attachments
    // that prefer 150, the files get min(150, 100) = 100. The list is then 170 high, the files
    // start at y 170 and the strip at y 270.
    const int files = attachments_->isHidden() ? 0 : std::min(attachments_->PreferredHeight(), height() / 3);
    list_->setGeometry(0, 0, width(), height() - strip - files);
    if (files > 0) attachments_->setGeometry(0, height() - strip - files, width(), files);
    if (strip > 0) selector_->setGeometry(0, height() - strip, width(), strip);
}

}  // namespace DorvexMobile
