#pragma once

class QMenu;
class QWidget;

namespace DorvexMobile {

// Puts a dialog where its owner's window is, at that window's size, within the available area of
// the window's screen; without an owner, the handheld size centred on the primary screen. Once
// the desktop has drawn the dialog's own frame, a dialog whose frame reaches past the screen's
// edge is fitted again.
void PlaceOverOwner(QWidget& dialog, const QWidget* owner);

// A menu wider than the screen leaves out the shortcuts it shows beside its items (they work
// all the same), it and its submenus alike, so that it is not cut at the screen's edge.
void FitMenuToWidth(QMenu& menu, int width);

}  // namespace DorvexMobile
