#pragma once
#include <QAccessibleWidget>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <map>

namespace DorvexMobile {

// A screen reader's view of a widget that draws its own items (rows, entries, boxes, section
// headers) instead of holding a widget for each: the items come first among the children, then
// the widget's own child widgets. Items are numbered as the widget numbers them; their texts,
// states and places are asked for when a reader asks, so they follow the widget without events.
class DrawnItemsAccessible : public QAccessibleWidget {
public:
    DrawnItemsAccessible(QWidget* widget, QAccessible::Role role);
    ~DrawnItemsAccessible() override;

    virtual int ItemCount() const = 0;
    virtual QAccessible::Role ItemRole(int index) const = 0;
    virtual QString ItemText(int index, QAccessible::Text t) const = 0;
    virtual QAccessible::State ItemState(int index) const = 0;
    // In the widget's coordinates.
    virtual QRect ItemRect(int index) const = 0;
    // What a reader may do with an item (QAccessibleActionInterface names), and doing it.
    virtual QStringList ItemActions(int) const { return {}; }
    virtual void DoItemAction(int, const QString&) {}

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    mutable std::map<int, QAccessible::Id> items_;
};

// Tells a screen reader that the focus is on an item of a widget with drawn items.
void AnnounceItemFocus(QWidget* widget, int index);
// Tells it that an item is now the one selected.
void AnnounceItemSelected(QWidget* widget, int index);
// Tells it that an item's state changed (opened or closed, selected).
void AnnounceItemState(QWidget* widget, int index, const QAccessible::State& changed);

}  // namespace DorvexMobile
