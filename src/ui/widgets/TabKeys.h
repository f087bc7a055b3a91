#pragma once
#include <functional>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace DorvexMobile {

// Ctrl+Tab and Ctrl+PageDown step to the next tab, Ctrl+Shift+Tab and Ctrl+PageUp to the previous
// one, wherever the focus is in window; step gets +1 or -1.
void AddTabSwitchKeys(QWidget* window, std::function<void(int step)> step);

// Puts widgets, in their order, just after the last control of content in the Tab order: what is
// drawn below content is reached after it, whenever it was made.
void FollowInTabOrder(QWidget* content, const std::vector<QWidget*>& widgets);

// The first control inside content that Tab stops at, or null.
QWidget* FirstTabStop(QWidget* content);

// Tab and Shift+Tab leave the text box for the next or previous control, as everywhere else;
// Ctrl+Tab types a tab character into it.
void LetTabLeave(QPlainTextEdit* box);

}  // namespace DorvexMobile
