#include "workspace/SectionPage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "widgets/DialogListCtrl.h"
#include "workspace/InfoStyle.h"
#include "workspace/WorkspaceIds.h"

namespace DorvexMobile {
namespace {

using namespace Workspace;

const SectionPage::SectionEntry kReplySections[] = {
    {"Send Reply", Resource::SendReplySection},   {"Properties", Resource::PropertiesSection},
    {"Add Note", Resource::AddNoteSection},       {"Attach File", Resource::AttachFileSection},
    {"Attach Handwriting", Resource::HandwritingSection},
};
const SectionPage::SectionEntry kReleaseSections[] = {
    {"Properties", Resource::PropertiesSection},
    {"Add Note", Resource::AddNoteSection},
};

// A section's form until its controls are built: an empty body of a few lines.
std::unique_ptr<QWidget> EmptyForm(const QFont& font) {
    auto form = std::make_unique<QWidget>();
    form->setFont(font);
    form->resize(200, 3 * QFontMetrics(font).lineSpacing());
    return form;
}

}  // namespace

SectionPage::SectionPage(Kind kind, QWidget* parent, QWidget* barHost, int largeScreen)
    : TicketPage(kind == Reply ? Resource::ReplyPage : Resource::ReleasePage, parent), kind_(kind) {
    SoftKeyBar* bar = MakeBar(kind == Reply ? Resource::ReplyBar : Resource::ReleaseBar, barHost);
    bar->AddKey(QStringLiteral("Update"), Command::Ok);
    bar->AddKey(QStringLiteral("Cancel"), Command::Cancel);

    const bool large = largeScreen < 0 ? IsLargeScreen() : largeScreen != 0;
    const QFont font = DisplayFont();
    stack_ = new DialogListCtrl(SectionStackStyle(large, font), this);
    if (kind == Reply) {
        for (const SectionEntry& entry : kReplySections)
            stack_->AddSection(QString::fromLatin1(entry.title), entry.templateId, EmptyForm(font));
    } else {
        for (const SectionEntry& entry : kReleaseSections)
            stack_->AddSection(QString::fromLatin1(entry.title), entry.templateId, EmptyForm(font));
    }
    stack_->SetPainting(true);
}

void SectionPage::OnShown() {
    TicketPage::OnShown();
    if (!firstShowing_) return;
    firstShowing_ = false;
    stack_->RecomputeLayout();
    if (kind_ == Reply) {
        stack_->OpenSection(0);
    } else {
        stack_->OpenSection(0);
        stack_->OpenSection(1);
        if (stack_->IsOpen(0)) stack_->FocusSection(0);
    }
}

QWidget* SectionPage::KeyTarget() { return stack_; }

void SectionPage::resizeEvent(QResizeEvent* event) {
    TicketPage::resizeEvent(event);
    stack_->setGeometry(rect());
}

}  // namespace DorvexMobile
