/*
 * Builds the handwriting pane with a "Clear" button under it, and links the pane's edits to the
 * page that holds it. A finished stroke sets that page's modified flag unless loading is under
 * way. Clearing asks first, and on Yes empties the pane and emits Cleared without touching the
 * modified flag.
 */
#include "workspace/HandwritingSection.h"

#include <QVBoxLayout>

#include "core/Host.h"
#include "widgets/InkControl.h"
#include "widgets/SoftKeyBar.h"
#include "workspace/PageFlags.h"

namespace DorvexMobile {

HandwritingSection::HandwritingSection(dvx::Host& host, QWidget* page, QWidget* parent)
    : QWidget(parent), host_(host), page_(page) {
    pane_ = new InkControl(this);
    pane_->setAccessibleName(QStringLiteral("Handwriting"));
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(IdName(1037));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(pane_, 1);
    layout->addWidget(clear_, 0, Qt::AlignRight);
    // Focus given to the section goes straight to the drawing pane.
    setFocusProxy(pane_);
    resize(200, 200);
    connect(pane_, &InkControl::StrokeFinished, this, [this] {
        // The loading flag is read from this section, but the modified flag is set on the page
        // passed to the constructor.
        if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(page_, kModifiedFlag, 1);
    });
    connect(clear_, &QPushButton::clicked, this, &HandwritingSection::AskAndClear);
}

void HandwritingSection::AskAndClear() {
    if (host_.ShowMessage(u"Question", u"Are you sure you want to clear the contents of the handwriting pane?",
                          dvx::MessageButtons::YesNo, dvx::MessageIcon::Question) == dvx::MessageAnswer::Yes) {
        // Only a Yes answer clears; any other answer leaves the strokes as they are.
        pane_->Clear();
        emit Cleared();
    }
}

}  // namespace DorvexMobile
