/*
 * Wraps a plain text edit for the reply. Text the user changes sets the owning page's "dvxmod"
 * flag, while Fill holds this section's "ln" flag so that text put in from the database does not.
 */
#include "workspace/ReplyTextSection.h"

#include <QVBoxLayout>

#include "widgets/SoftKeyBar.h"
#include "widgets/TabKeys.h"
#include "workspace/PageFlags.h"

namespace DorvexMobile {

ReplyTextSection::ReplyTextSection(QWidget* page, QWidget* parent) : QWidget(parent), page_(page) {
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(IdName(1049));
    edit_->setAccessibleName(QStringLiteral("Reply"));
    LetTabLeave(edit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
    // Starts about eight text lines tall.
    resize(200, 8 * fontMetrics().lineSpacing());
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(page_, kModifiedFlag, 1);
    });
}

void ReplyTextSection::Fill(const QString& text) {
    FillingFromDatabase filling(this);
    edit_->setPlainText(text);
}

void ReplyTextSection::FocusAtEnd() {
    edit_->setFocus();
    // Moving the cursor after setFocus puts the caret after any filled text.
    edit_->moveCursor(QTextCursor::End);
}

}  // namespace DorvexMobile
