#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <vector>

#include "core/CriticalSection.h"
#include "exchange/DepartmentTree.h"


class QTreeWidgetItem;
class QWidget;

namespace DorvexMobile {

// The department and status tree: which node stands for which department or status, the stored
// filter it turns a choice into, and the caption of the command strip. A login rebuilds it on a
// worker thread, so the nodes live here under the tree's lock and the tree widget is redrawn from
// them on the user-interface thread.
class TreeViewMgr : public QObject, public DepartmentTree {
    Q_OBJECT
public:
    // A node handle: handles grow with insertion, and "map order" is their order.
    using Handle = int;
    static constexpr Handle kNone = 0;

    explicit TreeViewMgr(QObject* parent = nullptr);
    ~TreeViewMgr() override;

    // Makes the (hidden) tree widget. Icons are 32 pixels on a high-resolution screen.
    bool Create(QWidget* parent);
    QTreeWidget* Widget() const { return widget_; }

    // DepartmentTree
    void Lock() override { lock_.Enter(); }
    void Unlock() noexcept override { lock_.Leave(); }
    void Clear() override;
    bool AddRoot() override;
    bool AddDepartment(const tagTREEDEPARTMENT& department) override;
    bool AddStatus(const tagTREESTATUS& status) override;
    void ShowSelection() override;

    // Applies a node as the filter of the list.
    void Apply(Handle node);
    void ApplySelected();
    // Left (-1) and Right (+1): the previous or next department, keeping the status if it can.
    void StepDepartment(int direction, bool panelVisible);

    Handle Selected() const;
    Handle RootNode() const;
    // The label shown for a node, and its icon's index (0 department, 1 new department,
    // 2 status, 3 new status).
    QString LabelOf(Handle node) const;
    int IconIndexOf(Handle node) const;
    std::vector<Handle> Departments() const;
    std::vector<Handle> StatusesOf(Handle department) const;
    QString Caption() const;

signals:
    // The command strip's tree button shows this caption.
    void CaptionChanged(const QString& caption);
    // A node was applied: hide the panel if it is shown and reload the list.
    void FilterApplied();

private:
    enum class Kind { Root, Department, Status };
    struct Node {
        Handle handle = kNone;
        Kind kind = Kind::Root;
        Handle parent = kNone;
        tagTREEDEPARTMENT department;
        tagTREESTATUS status;
    };

    const Node* Find(Handle handle) const;
    Handle StatusNodeFor(std::int32_t department, std::int32_t status) const;
    Handle DepartmentNodeFor(std::int32_t department) const;
    QString StatusCaption(const tagTREESTATUS& status) const;
    void Select(Handle node);
    void SetCaption(const QString& caption);
    void RefreshWidget();
    void SyncWidget();

    mutable dvx::CriticalSection lock_;
    std::vector<Node> nodes_;
    Handle next_ = 1;
    Handle root_ = kNone;
    Handle selected_ = kNone;
    QString caption_;
    QPointer<QTreeWidget> widget_;
    bool syncing_ = false;
};

}  // namespace DorvexMobile
