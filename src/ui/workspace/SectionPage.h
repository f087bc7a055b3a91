#pragma once
#include <ctime>
#include <functional>

#include "core/String.h"

#include "app/QueuedRowWatch.h"
#include "workspace/PageFlags.h"
#include "workspace/TicketPage.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class AttachFileSection;
class DialogListCtrl;
class HandwritingSection;
class NoteSection;
class PropertiesSection;
class QueueDatabase;
class ReplyTextSection;
class SavePlan;

// The Reply and Release pages: a stack of sections and the "Update"/"Cancel" bar. Every showing
// refills the sections from the database; the Reply page opens its first section the first time
// it is shown, the Release page both of its sections; later showings keep what the user opened
// or closed. "Update" queues properties, note, reply on the Reply page and note, properties on
// the Release page, stopping at the first failure.
class SectionPage : public TicketPage {
    Q_OBJECT
public:
    struct SectionEntry {
        const char* title;
        int templateId;
    };
    enum Kind { Reply, Release };

    // largeScreen: -1 asks the screen.
    SectionPage(Kind kind, dvx::Host& host, QWidget* parent, QWidget* barHost, int largeScreen = -1);

    void OnShown() override;
    QWidget* KeyTarget() override;
    void Save(std::function<void(bool mayClose)> finished) override;
    DialogListCtrl* Stack() const { return stack_; }
    Kind PageKind() const { return kind_; }

    void SetListFollower(ListFollower follower) { follower_ = std::move(follower); }
    // The clock that names sketch files (tests fix it).
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

    PropertiesSection* Properties() const { return properties_; }
    NoteSection* Note() const { return note_; }
    // Reply page only; null on the Release page.
    ReplyTextSection* ReplyText() const { return replyText_; }
    AttachFileSection* AttachFile() const { return attachFile_; }
    HandwritingSection* Handwriting() const { return handwriting_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load();
    void LoadReply(QueueDatabase& database, std::int32_t ticketid);
    void PlanReply(SavePlan& plan, QueueDatabase& database, std::int32_t ticketid, const dvx::String& displayid);

    Kind kind_;
    dvx::Host& host_;
    DialogListCtrl* stack_ = nullptr;
    bool firstShowing_ = true;
    ListFollower follower_;
    std::function<std::time_t()> clock_;
    QueuedRowWatch<tagREPLY> queuedReply_;
    dvx::String loadedSketch_;  // the queued reply's sketch while the pane shows it untouched
    PropertiesSection* properties_ = nullptr;
    NoteSection* note_ = nullptr;
    ReplyTextSection* replyText_ = nullptr;
    AttachFileSection* attachFile_ = nullptr;
    HandwritingSection* handwriting_ = nullptr;
};

}  // namespace DorvexMobile
