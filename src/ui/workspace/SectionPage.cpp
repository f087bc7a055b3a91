/*
 * Builds the Reply and Release pages as sections in a DialogListCtrl and moves data between those
 * sections and the queue database. Each showing reloads the properties from the current ticket and
 * then the note; the Reply page also reloads the queued reply's text, attachment and sketch. Save
 * gathers a SavePlan from the sections in the page's order, stopping when the user keeps another
 * program's queued change, and then runs it. loadedSketch_ carries a stored sketch from LoadReply
 * to PlanReply while the pane shows it untouched.
 */
#include "workspace/SectionPage.h"

#include <ctime>
#include <memory>

#include "app/QueueDatabase.h"
#include "app/QueueTexts.h"
#include "core/Host.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/InkControl.h"
#include "widgets/Text.h"
#include "workspace/AttachFileSection.h"
#include "workspace/CurrentTicket.h"
#include "workspace/HandwritingSection.h"
#include "workspace/InfoStyle.h"
#include "workspace/NoteSection.h"
#include "workspace/PropertiesSection.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SavePlan.h"
#include "workspace/Sketches.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {
namespace {

using namespace Workspace;

// The font is set on each section before the section is moved into the stack.
template <typename Form>
std::unique_ptr<Form> WithFont(std::unique_ptr<Form> form, const QFont& font) {
    form->setFont(font);
    return form;
}

}  // namespace

SectionPage::SectionPage(Kind kind, dvx::Host& host, QWidget* parent, QWidget* barHost, int largeScreen)
    : TicketPage(kind == Reply ? Resource::ReplyPage : Resource::ReleasePage, parent), kind_(kind), host_(host) {
    SoftKeyBar* bar = MakeBar(kind == Reply ? Resource::ReplyBar : Resource::ReleaseBar, barHost);
    bar->AddKey(QStringLiteral("Update"), Command::Ok);
    bar->AddKey(QStringLiteral("Cancel"), Command::Cancel);

    // -1 asks the screen; any other value decides the size directly, with 0 meaning small.
    const bool large = largeScreen < 0 ? IsLargeScreen() : largeScreen != 0;
    const QFont font = DisplayFont();
    stack_ = new DialogListCtrl(SectionStackStyle(large, font), this);
    auto properties = WithFont(std::make_unique<PropertiesSection>(host_), font);
    auto note = WithFont(std::make_unique<NoteSection>(host_), font);
    // Raw pointers are taken before the unique_ptrs are moved into the stack.
    properties_ = properties.get();
    note_ = note.get();
    // The lists are filled once, here; each showing only selects values in them.
    properties_->FillBoxes();
    if (kind == Reply) {
        auto text = WithFont(std::make_unique<ReplyTextSection>(this), font);
        auto file = WithFont(std::make_unique<AttachFileSection>(this), font);
        auto sketch = WithFont(std::make_unique<HandwritingSection>(host_, this), font);
        // A stored sketch the user no longer sees is not sent again; only a new one would be.
        connect(sketch.get(), &HandwritingSection::Cleared, this, [this] { loadedSketch_ = dvx::String(); });
        connect(sketch->Pane(), &InkControl::Blanked, this, [this] { loadedSketch_ = dvx::String(); });
        replyText_ = text.get();
        attachFile_ = file.get();
        handwriting_ = sketch.get();
        // The order of AddSection calls sets the indexes OnShown opens: section 0 is Send Reply on
        // this page and Properties on the Release page.
        stack_->AddSection(QStringLiteral("Send Reply"), Resource::SendReplySection, std::move(text));
        stack_->AddSection(QStringLiteral("Properties"), Resource::PropertiesSection, std::move(properties));
        stack_->AddSection(QStringLiteral("Add Note"), Resource::AddNoteSection, std::move(note));
        stack_->AddSection(QStringLiteral("Attach File"), Resource::AttachFileSection, std::move(file));
        stack_->AddSection(QStringLiteral("Attach Handwriting"), Resource::HandwritingSection, std::move(sketch));
    } else {
        stack_->AddSection(QStringLiteral("Properties"), Resource::PropertiesSection, std::move(properties));
        stack_->AddSection(QStringLiteral("Add Note"), Resource::AddNoteSection, std::move(note));
    }
    stack_->SetPainting(true);
}

void SectionPage::OnShown() {
    TicketPage::OnShown();
    Load();
    if (!firstShowing_) return;
    firstShowing_ = false;
    stack_->RecomputeLayout();
    if (kind_ == Reply) {
        stack_->OpenSection(0);
        replyText_->FocusAtEnd();
    } else {
        stack_->OpenSection(0);
        stack_->OpenSection(1);
        // Focus goes to Properties only if section 0 ended up open.
        if (stack_->IsOpen(0)) stack_->FocusSection(0);
    }
}

void SectionPage::Load() {
    TicketRecord ticket;
    {
        CurrentTicket current;
        ticket = *current;
    }
    properties_->Load(ticket);
    QueueDatabase database;
    // If the database does not open, the properties are already loaded, but the note and reply
    // keep what they showed.
    if (!database.Open(host_)) return;
    note_->Load(database, ticket.ticketid);
    if (kind_ == Reply) LoadReply(database, ticket.ticketid);
}

void SectionPage::LoadReply(QueueDatabase& database, std::int32_t ticketid) {
    tagREPLY reply;
    bool found = false;
    if (!ReadQueuedText(database, ticketid, reply, found)) return;
    // The watch records the queued reply as shown, or none when none is queued. A read failure
    // returns before this, so the earlier record stays.
    queuedReply_.Seen(found ? &reply : nullptr);
    if (!found) return;
    replyText_->Fill(ToQString(reply.contents));
    if (!reply.filename.IsEmpty()) attachFile_->Fill(ToQString(reply.filename));
    if (!reply.hw_filename.IsEmpty()) {
        // The pane is drawn from the file under "ln". loadedSketch_ is set only when the file
        // loads, so a sketch that failed to load is not sent again.
        FillingFromDatabase filling(handwriting_);
        if (LoadSketch(host_, *handwriting_->Pane(), reply.hw_filename)) loadedSketch_ = reply.hw_filename;
    }
}

void SectionPage::Save(std::function<void(bool mayClose)> finished) {
    QueueDatabase database;
    // The opener has said why the database cannot be opened; the window stays open.
    if (!database.Open(host_)) return finished(false);
    std::int32_t ticketid = -1;
    dvx::String displayid;
    {
        CurrentTicket current;
        ticketid = current->ticketid;
        displayid = current->ticketdisplayid;
    }
    SavePlan plan;
    // Reply queues properties, then note, then reply; Release queues note, then properties. After
    // a Stop, no later section is gathered.
    if (kind_ == Reply) {
        properties_->PlanSave(plan, ticketid, follower_);
        note_->PlanSave(plan, database, ticketid);
        if (!plan.Stopped()) PlanReply(plan, database, ticketid, displayid);
    } else {
        note_->PlanSave(plan, database, ticketid);
        if (!plan.Stopped()) properties_->PlanSave(plan, ticketid, follower_);
    }
    plan.Run(this, host_, std::move(finished));
}

void SectionPage::PlanReply(SavePlan& plan, QueueDatabase& database, std::int32_t ticketid,
                            const dvx::String& displayid) {
    if (PageFlag(this, kModifiedFlag) == 0) return;
    if (!queuedReply_.MayReplace(database, ticketid, host_, u"reply")) return plan.Stop();
    tagREPLY reply;
    reply.ticketid = ticketid;
    reply.contents = ToString(replyText_->Edit()->toPlainText());
    reply.filename = ToString(attachFile_->AcceptedPath().value_or(QString()));
    // sketched stays true when nothing new was drawn, so the reply is queued with the stored
    // sketch path or with none.
    bool sketched = true;
    // A stored sketch shown untouched stays with the reply; one drawn over is written anew.
    reply.hw_filename = loadedSketch_;
    if (handwriting_->Pane()->Drawn()) {
        // The file name uses clock_ when one is set, otherwise the current time.
        const std::time_t now = clock_ ? clock_() : std::time(nullptr);
        sketched = SavePaneSketch(host_, *handwriting_->Pane(), displayid, now, reply.hw_filename);
    }
    std::function<bool(QueueDatabase&)> write;
    // When the sketch could not be saved, write stays null, so this step fails without writing and
    // the save ends there; the steps before it stay queued.
    if (sketched) write = [reply](QueueDatabase& queue) { return QueueReply(queue, reply); };
    plan.Add({std::move(write), u"Failed to update database!", [this, reply] {
                  // Once written, the queued reply becomes the row seen, so the next save does not
                  // ask about this page's own row; the page is then no longer modified.
                  queuedReply_.Seen(&reply);
                  SetPageFlag(this, kModifiedFlag, 0);
              }});
}

QWidget* SectionPage::KeyTarget() { return stack_; }

void SectionPage::resizeEvent(QResizeEvent* event) {
    TicketPage::resizeEvent(event);
    // The stack fills the whole page.
    stack_->setGeometry(rect());
}

}  // namespace DorvexMobile
