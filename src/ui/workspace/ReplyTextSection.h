#pragma once
#include <QPlainTextEdit>
#include <QWidget>

namespace DorvexMobile {

// "Send Reply": the reply's text. A change typed by the user marks the Reply page modified.
class ReplyTextSection : public QWidget {
    Q_OBJECT
public:
    ReplyTextSection(QWidget* page, QWidget* parent = nullptr);
    QPlainTextEdit* Edit() const { return edit_; }
    // Fills the text from the database, not as an edit.
    void Fill(const QString& text);
    // Focus in the text, the caret after its last character.
    void FocusAtEnd();

private:
    QWidget* page_;
    QPlainTextEdit* edit_;
};

}  // namespace DorvexMobile
