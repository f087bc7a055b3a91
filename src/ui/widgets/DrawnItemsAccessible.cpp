/*
 * Exposes self-drawn items to screen readers. On first request it registers one DrawnItem per item
 * number and caches its id until the interface is destroyed. Each DrawnItem holds only a guarded
 * widget pointer and a number. It forwards every question to whichever DrawnItemsAccessible the
 * widget's interface is when asked. The Announce functions name an item by that same child number.
 */
#include "widgets/DrawnItemsAccessible.h"

#include <QAccessibleActionInterface>
#include <QWidget>
#include <QWindow>

namespace DorvexMobile {
namespace {

// One drawn item; it holds its widget and its number, and asks the widget's interface the rest.
class DrawnItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DrawnItem(QWidget* widget, int index) : widget_(widget), index_(index) {}

    // An item goes invalid when its widget is destroyed, when the widget's interface is not a
    // DrawnItemsAccessible, or when its number is at or past the count; it turns valid again if
    // the count grows back.
    bool isValid() const override { return Owner() && index_ < Owner()->ItemCount(); }
    // No QObject stands behind an item; the widget and the number alone identify it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return isValid() ? Owner()->ItemText(index_, t) : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return isValid() ? Owner()->ItemRole(index_) : QAccessible::NoRole; }
    QAccessible::State state() const override {
        if (isValid()) return Owner()->ItemState(index_);
        // A gone item reports only the invalid flag.
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect local = Owner()->ItemRect(index_);
        // ItemRect is in widget coordinates, but readers take screen coordinates, so the top-left
        // is mapped to global and the size is kept.
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? Owner()->ItemActions(index_) : QStringList(); }
    void doAction(const QString& name) override {
        // Only a name the owner lists at that moment is carried out.
        if (isValid() && actionNames().contains(name)) Owner()->DoItemAction(index_, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return index_; }
    bool BelongsTo(const QWidget* widget) const { return widget_ == widget; }

private:
    DrawnItemsAccessible* Owner() const {
        if (!widget_) return nullptr;
        // Looked up anew on each call, so an item follows the widget's current interface.
        return dynamic_cast<DrawnItemsAccessible*>(QAccessible::queryAccessibleInterface(widget_.data()));
    }

    QPointer<QWidget> widget_;
    int index_;
};

}  // namespace

DrawnItemsAccessible::DrawnItemsAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

DrawnItemsAccessible::~DrawnItemsAccessible() {
    // Each cached item was registered in child; deleting it by id also drops it from Qt's
    // registry.
    for (const auto& [index, id] : items_) QAccessible::deleteAccessibleInterface(id);
}

int DrawnItemsAccessible::childCount() const { return ItemCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface* DrawnItemsAccessible::child(int index) const {
    const int items = ItemCount();
    if (index < 0) return nullptr;
    // Numbers past the items map to the widget's own children: with 3 items, child 4 is the base
    // class's child 1.
    if (index >= items) return QAccessibleWidget::child(index - items);
    auto found = items_.find(index);
    if (found == items_.end()) {
        // The cache owns the item; the id is given back when this interface goes.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new DrawnItem(widget(), index));
        found = items_.emplace(index, id).first;
    }
    return QAccessible::accessibleInterface(found->second);
}

int DrawnItemsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // An item of this widget within the count keeps its number. An item of another widget, or one
    // past the count, gives -1 without asking the base class.
    if (const auto* item = dynamic_cast<const DrawnItem*>(child))
        return item->BelongsTo(widget()) && item->Index() < ItemCount() ? item->Index() : -1;
    const int own = QAccessibleWidget::indexOfChild(child);
    // A child widget's number is shifted past the items, the inverse of child.
    return own < 0 ? -1 : ItemCount() + own;
}

QAccessibleInterface* DrawnItemsAccessible::childAt(int x, int y) const {
    // Items win over child widgets at a point: the first item, in number order, whose rectangle
    // holds the point is returned.
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemRect(i).contains(local)) return child(i);
    return QAccessibleWidget::childAt(x, y);
}

// Without a reader listening, Qt drops the events; the interfaces need not be made for them.
void AnnounceItemFocus(QWidget* widget, int index) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    // The child number is the item's index, so it matches child's numbering, where items come
    // first.
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void AnnounceItemState(QWidget* widget, int index, const QAccessible::State& changed) {
    if (!QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(widget, changed);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void AnnounceItemSelected(QWidget* widget, int index) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::Selection);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

}  // namespace DorvexMobile
