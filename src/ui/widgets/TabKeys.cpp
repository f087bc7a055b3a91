/*
 * Keyboard helpers for tabbed windows and text boxes: window-wide shortcuts that step between
 * tabs, placing widgets after a container's controls in the Tab order, finding a container's first
 * tab stop, and a text-box filter that lets Tab leave while Ctrl+Tab types a tab character. The
 * filter accepts Ctrl+Tab's ShortcutOverride so the key reaches the box rather than the tab-switch
 * shortcut.
 */
#include "widgets/TabKeys.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcut>

namespace DorvexMobile {
namespace {

bool IsCtrlTab(const QKeyEvent* key) {
    // Modifiers must be Control alone; Ctrl+Shift+Tab does not match.
    return key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier;
}

// Takes Ctrl+Tab before the window's tab switch sees it, and types it.
class TabCharacter : public QObject {
public:
    explicit TabCharacter(QPlainTextEdit* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && IsCtrlTab(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver Ctrl+Tab to the box as a key press instead
            // of firing the window's shortcut.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && IsCtrlTab(static_cast<QKeyEvent*>(event))) {
            // A read-only box still swallows the key.
            if (!box_->isReadOnly()) box_->insertPlainText(QStringLiteral("\t"));
            return true;
        }
        return false;
    }

private:
    QPlainTextEdit* box_;
};

}  // namespace

void AddTabSwitchKeys(QWidget* window, std::function<void(int step)> step) {
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), +1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), +1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [sequence, direction] : keys) {
        auto* shortcut = new QShortcut(sequence, window);
        // Fires wherever the focus is within the window.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [step, direction = direction] { step(direction); });
    }
}

void FollowInTabOrder(QWidget* content, const std::vector<QWidget*>& widgets) {
    // Only a widget that takes the focus can be placed after (Qt ignores the others).
    QWidget* last = content;
    // Walks the whole focus chain once, until it comes back to content; last ends as the last
    // focusable descendant in chain order, or content itself when there is none.
    for (QWidget* w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain())
        if (content->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) last = w;
    for (QWidget* widget : widgets) {
        QWidget::setTabOrder(last, widget);
        last = widget;
    }
}

QWidget* FirstTabStop(QWidget* content) {
    for (QWidget* w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain())
        if (content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(content))
            return w;
    return nullptr;
}

void LetTabLeave(QPlainTextEdit* box) {
    box->setTabChangesFocus(true);
    // The filter is a child of the box and goes with it.
    box->installEventFilter(new TabCharacter(box));
}

}  // namespace DorvexMobile
