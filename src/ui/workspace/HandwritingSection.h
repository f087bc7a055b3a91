#pragma once
#include <QPushButton>
#include <QWidget>

namespace dvx {
class Host;
}

namespace DorvexMobile {

class InkControl;

// "Attach Handwriting": the drawing pane and "Clear". A finished stroke by the user marks the
// Reply page modified; clearing does not.
class HandwritingSection : public QWidget {
    Q_OBJECT
public:
    HandwritingSection(dvx::Host& host, QWidget* page, QWidget* parent = nullptr);
    InkControl* Pane() const { return pane_; }
    QPushButton* ClearKey() const { return clear_; }
    // Asks, and clears the pane on Yes.
    void AskAndClear();

signals:
    // The user cleared the pane: a sketch loaded from the queued reply is no longer wanted.
    void Cleared();

private:
    dvx::Host& host_;
    QWidget* page_;
    InkControl* pane_;
    QPushButton* clear_;
};

}  // namespace DorvexMobile
