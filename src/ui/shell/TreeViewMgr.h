#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <vector>

#include "core/LoginRecords.h"


class QTreeWidgetItem;
class QWidget;

namespace DorvexMobile {

// The department and status tree: which node stands for which department or status, the stored
// filter it turns a choice into, and the caption of the command strip. Rebuilt on the
// user-interface thread from each new login snapshot.
class TreeViewMgr : public QObject {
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

    // Replaces the nodes with the login's tree ("View All" first) and selects the stored filter's
    // node, or "View All" when it is gone.
    void Rebuild(const LoginSnapshot& login);
    // Selects the node of the stored filter again, or "View All" (storing that) when it is gone.
    void ShowSelection();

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

    void Clear();
    void AddRoot();
    void AddDepartment(const tagTREEDEPARTMENT& department);
    // Under the first department node of the status's department title; dropped without one.
    void AddStatus(const tagTREESTATUS& status);
    const Node* Find(Handle handle) const;
    Handle StatusNodeFor(std::int32_t department, std::int32_t status) const;
    Handle DepartmentNodeFor(std::int32_t department) const;
    QString StatusCaption(const tagTREESTATUS& status) const;
    void Select(Handle node);
    void SetCaption(const QString& caption);
    void RefreshWidget();
    void SyncWidget();

    std::vector<Node> nodes_;
    Handle next_ = 1;
    Handle root_ = kNone;
    Handle selected_ = kNone;
    QString caption_;
    QPointer<QTreeWidget> widget_;
    bool syncing_ = false;
};

}  // namespace DorvexMobile
