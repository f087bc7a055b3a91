/*
 * Registers a QAccessible factory that gives three widgets drawing their own items an interface
 * built on DrawnItemsAccessible: each reports how many items there are and each item's role, text,
 * state and rectangle, and the page strip and section stack also offer one action per item. The
 * factory picks the interface by qobject_cast and returns null for any other object, leaving it to
 * Qt's own handling. InstallAccessibility registers the factory once per process through
 * std::call_once.
 */
#include "widgets/Accessibility.h"

#include <QAccessibleActionInterface>
#include <mutex>

#include "widgets/DialogListCtrl.h"
#include "widgets/DrawnItemsAccessible.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"

namespace DorvexMobile {
namespace {

// Notes, billing entries and posts: each an item named with its header, described by its text.
class PostListAccessible : public DrawnItemsAccessible {
public:
    explicit PostListAccessible(TicketPostListView* list) : DrawnItemsAccessible(list, QAccessible::List) {}

    int ItemCount() const override { return List()->Count(); }
    QAccessible::Role ItemRole(int) const override { return QAccessible::ListItem; }
    QString ItemText(int index, QAccessible::Text t) const override {
        if (t == QAccessible::Name) return List()->EntryHeading(index);
        if (t == QAccessible::Description) return List()->EntryText(index);
        return QString();
    }
    QAccessible::State ItemState(int index) const override {
        QAccessible::State state;
        state.multiLine = true;
        state.readOnly = true;
        // The entry's rectangle, in list-widget coordinates, is clipped to the viewport; an empty
        // overlap marks the entry offscreen.
        const QRect shown = ItemRect(index).intersected(List()->viewport()->geometry());
        state.offscreen = shown.isEmpty();
        // Focused only while the list itself has keyboard focus and the entry is the current one.
        state.focused = List()->hasFocus() && index == List()->CurrentEntry();
        return state;
    }
    QRect ItemRect(int index) const override {
        // Moved by the viewport's position, so a rectangle relative to the viewport becomes one
        // relative to the list widget.
        return List()->EntryRect(index).translated(List()->viewport()->pos());
    }

private:
    TicketPostListView* List() const { return static_cast<TicketPostListView*>(widget()); }
};

// The page boxes (the selected one is the page on show), "<" and ">".
class PageSelectorAccessible : public DrawnItemsAccessible {
public:
    explicit PageSelectorAccessible(PageSelector* strip) : DrawnItemsAccessible(strip, QAccessible::PageTabList) {}

    QString text(QAccessible::Text t) const override {
        // The value reads e.g. "Page 3 of 7" only when a page is current (positive); otherwise the
        // base class answers.
        if (t == QAccessible::Value && Strip()->CurrentPage() > 0)
            return QStringLiteral("Page %1 of %2").arg(Strip()->CurrentPage()).arg(Strip()->PageCount());
        return DrawnItemsAccessible::text(t);
    }
    int ItemCount() const override { return static_cast<int>(Strip()->Boxes().size()); }
    QAccessible::Role ItemRole(int index) const override {
        // A box with a positive page number is a page tab; any other box is a button.
        return Box(index).page > 0 ? QAccessible::PageTab : QAccessible::Button;
    }
    QString ItemText(int index, QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QString();
        const int page = Box(index).page;
        if (page == PageSelector::kBack) return QStringLiteral("Previous page");
        if (page == PageSelector::kForward) return QStringLiteral("Next page");
        // Any box not matching the two arrow constants is named by its page number.
        return QStringLiteral("Page %1").arg(page);
    }
    QAccessible::State ItemState(int index) const override {
        QAccessible::State state;
        const bool page = Box(index).page > 0;
        state.selectable = page;
        // Only page boxes can be selected, and the selected one is the page currently shown.
        state.selected = page && Box(index).page == Strip()->CurrentPage();
        return state;
    }
    QRect ItemRect(int index) const override { return Box(index).rect; }
    QStringList ItemActions(int) const override { return {QAccessibleActionInterface::pressAction()}; }
    // The action replays a tap at the box's centre, so it does whatever a tap there does.
    void DoItemAction(int index, const QString&) override { Strip()->Tap(Box(index).rect.center()); }

private:
    PageSelector* Strip() const { return static_cast<PageSelector*>(widget()); }
    PageSelector::Box Box(int index) const {
        // The boxes are fetched again on each call; an index out of range yields a
        // default-constructed box instead of failing.
        const std::vector<PageSelector::Box> boxes = Strip()->Boxes();
        return index >= 0 && index < static_cast<int>(boxes.size()) ? boxes[static_cast<std::size_t>(index)]
                                                                     : PageSelector::Box{};
    }
};

// Each section's header, which opens or closes it; an open section's form follows as a widget.
class SectionStackAccessible : public DrawnItemsAccessible {
public:
    explicit SectionStackAccessible(DialogListCtrl* stack) : DrawnItemsAccessible(stack, QAccessible::Grouping) {}

    int ItemCount() const override { return Stack()->Count(); }
    QAccessible::Role ItemRole(int) const override { return QAccessible::Button; }
    QString ItemText(int index, QAccessible::Text t) const override {
        return t == QAccessible::Name ? Stack()->Title(index) : QString();
    }
    QAccessible::State ItemState(int index) const override {
        QAccessible::State state;
        state.expandable = true;
        state.expanded = Stack()->IsOpen(index);
        state.collapsed = !state.expanded;
        state.focusable = true;
        state.focused = Stack()->hasFocus() && Stack()->FocusedSection() == index;
        return state;
    }
    QRect ItemRect(int index) const override {
        const QRect section = Stack()->SectionRect(index);
        // Only the header strip is the item; an open section's form is a real child widget and is
        // not part of this rectangle.
        return QRect(section.topLeft(), QSize(section.width(), Stack()->Style().headerHeight));
    }
    QStringList ItemActions(int) const override { return {QAccessibleActionInterface::toggleAction()}; }
    // The single action toggles the section, the same as tapping its box.
    void DoItemAction(int index, const QString&) override { Stack()->ToggleSection(index); }

private:
    DialogListCtrl* Stack() const { return static_cast<DialogListCtrl*>(widget()); }
};

// Matched in this order; the first successful qobject_cast decides the interface.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<TicketPostListView*>(object)) return new PostListAccessible(list);
    if (auto* strip = qobject_cast<PageSelector*>(object)) return new PageSelectorAccessible(strip);
    if (auto* stack = qobject_cast<DialogListCtrl*>(object)) return new SectionStackAccessible(stack);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static std::once_flag installed;
    // call_once makes repeated calls, from the program or the tests, register the factory only
    // once.
    std::call_once(installed, [] { QAccessible::installFactory(&Factory); });
}

}  // namespace DorvexMobile
