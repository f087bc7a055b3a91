/*
 * Keeps the department and status filter tree as a flat vector of nodes addressed by handles, and
 * mirrors it into a QTreeWidget. Rebuild turns the login snapshot's tree records into a root plus
 * department and status nodes, then ShowSelection restores the stored filter. Apply and
 * StepDepartment write a new filter to the settings, update selected_ and the caption, and emit
 * FilterApplied. Changes to nodes_ and selected_ made through Clear and Select go through
 * RefreshWidget, which queues a single SyncWidget that rebuilds the widget from scratch. Keys and
 * taps on the widget reach the manager through TreeKeys and TreeWidget.
 */
#include "shell/TreeViewMgr.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <algorithm>

#include "core/Settings.h"
#include "shell/Ids.h"
#include "widgets/Text.h"
#include "widgets/Icons.h"
#include "widgets/ListView.h"

namespace DorvexMobile {
namespace {

// Role under which each widget item stores its node handle, read back on clicks and on
// current-item changes.
constexpr int kHandleRole = Qt::UserRole + 1;
// Image list order: the icons of departments, new departments, statuses, new statuses.
constexpr int kImageList[] = {Resource::IconDepartment, Resource::IconDepartmentNew, Resource::IconStatus,
                              Resource::IconStatusNew};

// Enter applies the selection; Left and Right switch departments.
class TreeKeys : public QObject {
public:
    // Parented to the manager, so it is deleted with it.
    explicit TreeKeys(TreeViewMgr& tree) : QObject(&tree), tree_(tree) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Non-key events pass on. Keys other than these four return false, so the tree's own
        // navigation handles them.
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: tree_.ApplySelected(); return true;
            // With panelVisible true, StepDepartment applies the step only when the selection
            // actually moved.
            case Qt::Key_Left: tree_.StepDepartment(-1, true); return true;
            case Qt::Key_Right: tree_.StepDepartment(+1, true); return true;
            default: return false;
        }
    }

private:
    TreeViewMgr& tree_;
};

// A tap applies a node only on its label or its icon: the blank rest of a row only selects.
class TreeWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // Whether the point (viewport coordinates) lies on a node's label or icon.
    bool OnLabelOrIcon(const QPoint& point) const {
        // Rebuilds the style option the view paints this item with, so the style reports the same
        // icon and text rectangles that are drawn.
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) return false;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.index = index;
        option.text = index.data(Qt::DisplayRole).toString();
        option.icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        option.features |= QStyleOptionViewItem::HasDisplay;
        if (!option.icon.isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
        const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
        QRect label = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        // The text rectangle spans the rest of the column; here it is cut to the text width plus a
        // margin on each side. Example: a focus margin of 2 gives margin 3, so 40 px of text
        // leaves a label at most 46 px wide.
        label.setWidth(std::min(label.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));
        return icon.contains(point) || label.contains(point);
    }

    // Where the last tap ended; itemClicked follows the release.
    QPoint lastTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Recorded before the base handler, because the base release emits itemClicked and that
        // handler reads lastTap.
        lastTap = event->position().toPoint();
        QTreeWidget::mouseReleaseEvent(event);
    }
};

}  // namespace

TreeViewMgr::TreeViewMgr(QObject* parent) : QObject(parent) {}
TreeViewMgr::~TreeViewMgr() = default;

bool TreeViewMgr::Create(QWidget* parent) {
    auto* tree = new TreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setFrameShape(QFrame::Box);
    // Icons are 32 px on a high-resolution screen and 16 px otherwise.
    const int size = dvx::IsHighResolutionScreen() ? 32 : 16;
    tree->setIconSize(QSize(size, size));
    tree->hide();
    tree->installEventFilter(new TreeKeys(*this));
    connect(tree, &QTreeWidget::itemClicked, this, [this, tree](QTreeWidgetItem* item) {
        // Only a tap on the label or icon applies the node. Elsewhere on the row the tap just
        // moves the current item, which the next handler records.
        if (item && tree->OnLabelOrIcon(tree->lastTap)) Apply(item->data(0, kHandleRole).toInt());
    });
    // The user moves the selection with the keys; Enter applies what is selected then.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        // Only records the handle; nothing is applied until Enter or a tap. SyncWidget blocks
        // signals, so its own setCurrentItem never lands here.
        selected_ = item->data(0, kHandleRole).toInt();
    });
    widget_ = tree;
    // Queues the first fill of the widget from the current nodes.
    RefreshWidget();
    return true;
}

// Linear scan; null for kNone or a handle that no node holds.
const TreeViewMgr::Node* TreeViewMgr::Find(Handle handle) const {
    for (const Node& n : nodes_)
        if (n.handle == handle) return &n;
    return nullptr;
}

void TreeViewMgr::Rebuild(const LoginSnapshot& login) {
    // Clear resets root_ and selected_ to kNone. New handles keep counting up from next_, so a
    // handle kept from before the rebuild never names a new node.
    Clear();
    AddRoot();
    for (const TreeNodeRecord& record : login.tree) {
        // Record order matters: AddStatus only searches nodes already added, so a status that
        // precedes its department is dropped.
        if (const auto* department = std::get_if<tagTREEDEPARTMENT>(&record)) AddDepartment(*department);
        else AddStatus(std::get<tagTREESTATUS>(record));
    }
    ShowSelection();
}

void TreeViewMgr::Clear() {
    nodes_.clear();
    root_ = selected_ = kNone;
    RefreshWidget();
}

void TreeViewMgr::AddRoot() {
    Node node;
    node.handle = next_++;
    node.kind = Kind::Root;
    nodes_.push_back(node);
    root_ = node.handle;
}

void TreeViewMgr::AddDepartment(const tagTREEDEPARTMENT& department) {
    Node node;
    node.handle = next_++;
    node.kind = Kind::Department;
    node.department = department;
    nodes_.push_back(node);
}

void TreeViewMgr::AddStatus(const tagTREESTATUS& status) {
    // The first department node with exactly this title takes the status.
    const auto owner = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) {
        // Matched by title, not by id: when two departments share a title, the first one takes
        // every status of that title.
        return n.kind == Kind::Department && n.department.title == status.departmenttitle;
    });
    // A status with no matching department is dropped.
    if (owner == nodes_.end()) return;
    Node node;
    node.handle = next_++;
    node.kind = Kind::Status;
    node.parent = owner->handle;
    node.status = status;
    nodes_.push_back(node);
}

TreeViewMgr::Handle TreeViewMgr::DepartmentNodeFor(std::int32_t department) const {
    for (const Node& n : nodes_)
        if (n.kind == Kind::Department && n.department.departmentid == department) return n.handle;
    return kNone;
}

TreeViewMgr::Handle TreeViewMgr::StatusNodeFor(std::int32_t department, std::int32_t status) const {
    for (const Node& n : nodes_)
        if (n.kind == Kind::Status && n.status.departmentid == department && n.status.ticketstatusid == status)
            return n.handle;
    return kNone;
}

// Example: department "Sales" with status "Open" and count 3 gives "Sales/Open (3)"; a count under
// 1 gives "Sales/Open". The department is looked up by the status's department id; without it only
// the status title shows.
QString TreeViewMgr::StatusCaption(const tagTREESTATUS& status) const {
    const Node* department = Find(DepartmentNodeFor(status.departmentid));
    if (!department) return ToQString(status.title);
    dvx::String caption;
    if (status.count < 1) caption.Format(u"%s/%s", department->department.title.c_str(), status.title.c_str());
    else
        caption.Format(u"%s/%s (%d)", department->department.title.c_str(), status.title.c_str(), status.count);
    return ToQString(caption);
}

void TreeViewMgr::ShowSelection() {
    const dvx::Settings::TreeSelection filter = dvx::Settings::ReadTreeSelection();
    Handle node = kNone;
    QString caption;
    // A department with status -1 selects the department node. A set status selects the status
    // node found by both ids.
    if (filter.department != -1 && filter.status == -1) {
        node = DepartmentNodeFor(filter.department);
        if (node) caption = ToQString(Find(node)->department.title);
    } else if (filter.status != -1) {
        node = StatusNodeFor(filter.department, filter.status);
        if (node) caption = StatusCaption(Find(node)->status);
    }
    if (!node) {
        // The stored department or status is gone: back to everything.
        if (filter != dvx::Settings::TreeSelection{}) dvx::Settings::WriteTreeSelection({});
        node = root_;
        caption = QStringLiteral("View All");
    }
    Select(node);
    SetCaption(caption);
}

void TreeViewMgr::Apply(Handle handle) {
    {
        const Node* node = Find(handle);
        dvx::Settings::TreeSelection filter;
        QString caption = QStringLiteral("View All");
        // The root, or a handle no node holds, writes the default filter and selects the root.
        if (node && node->kind == Kind::Status) {
            filter = {node->status.departmentid, node->status.ticketstatusid};
            caption = StatusCaption(node->status);
        } else if (node && node->kind == Kind::Department) {
            filter = {node->department.departmentid, -1};
            caption = ToQString(node->department.title);
        }
        dvx::Settings::WriteTreeSelection(filter);
        Select(node ? handle : root_);
        SetCaption(caption);
    }
    // Emitted after the settings hold the new filter and the caption has been set.
    emit FilterApplied();
}

void TreeViewMgr::ApplySelected() { Apply(Selected()); }

void TreeViewMgr::StepDepartment(int direction, bool panelVisible) {
    Handle chosen = kNone;
    Handle before = kNone;
    {
        before = selected_;
        const std::vector<Handle> departments = Departments();
        const Node* current = Find(selected_);
        auto stepFrom = [&](Handle from) -> Handle {
            // No departments: the step lands on the root.
            if (departments.empty()) return root_;
            const auto at = std::find(departments.begin(), departments.end(), from);
            const auto count = static_cast<std::ptrdiff_t>(departments.size());
            const std::ptrdiff_t i = at - departments.begin();
            // Wraps around: with 4 departments, stepping -1 from index 0 gives ((0 - 1) % 4 + 4) %
            // 4 = 3, the last department.
            return departments[static_cast<std::size_t>(((i + direction) % count + count) % count)];
        };
        if (!current || current->kind == Kind::Root) {
            // From the root or an unknown selection, Right picks the first department and Left the
            // last.
            chosen = departments.empty() ? root_ : direction > 0 ? departments.front() : departments.back();
        } else if (current->kind == Kind::Department) {
            chosen = stepFrom(current->handle);
        } else {
            // From a status: step its department, then prefer the status with the same id under
            // the new department, or else the department itself.
            const Handle own = DepartmentNodeFor(current->status.departmentid);
            // The status's department has no node: nothing is selected or applied.
            if (!own) return;
            chosen = stepFrom(own);
            if (const Node* next = Find(chosen); next && next->kind == Kind::Department) {
                if (const Handle same = StatusNodeFor(next->department.departmentid, current->status.ticketstatusid))
                    chosen = same;
            }
        }
        Select(chosen);
    }
    // With the panel hidden every step applies, even one that lands on the same node, as with a
    // single department. With it shown, a step applies only when it moved.
    if (!panelVisible || chosen != before) Apply(chosen);
}

TreeViewMgr::Handle TreeViewMgr::Selected() const {
    return selected_;
}

TreeViewMgr::Handle TreeViewMgr::RootNode() const {
    return root_;
}

QString TreeViewMgr::LabelOf(Handle handle) const {
    const Node* node = Find(handle);
    if (!node) return {};
    switch (node->kind) {
        case Kind::Root: return QStringLiteral("View All");
        case Kind::Department: return ToQString(node->department.title);
        case Kind::Status: {
            // A status label without its department: "Open (3)", or just "Open" when the count is
            // under 1.
            if (node->status.count < 1) return ToQString(node->status.title);
            dvx::String label;
            label.Format(u"%s (%d)", node->status.title.c_str(), node->status.count);
            return ToQString(label);
        }
    }
    return {};
}

// Index into kImageList: 0 for the root and departments, 1 for a new department, 2 for a status, 3
// for a new status.
int TreeViewMgr::IconIndexOf(Handle handle) const {
    const Node* node = Find(handle);
    if (!node || node->kind == Kind::Root) return 0;
    if (node->kind == Kind::Department) return node->department.isnew ? 1 : 0;
    return node->status.isnew ? 3 : 2;
}

std::vector<TreeViewMgr::Handle> TreeViewMgr::Departments() const {
    std::vector<Handle> out;
    for (const Node& n : nodes_)
        if (n.kind == Kind::Department) out.push_back(n.handle);
    return out;
}

// Statuses are matched by their parent handle, which AddStatus set from the title match.
std::vector<TreeViewMgr::Handle> TreeViewMgr::StatusesOf(Handle department) const {
    std::vector<Handle> out;
    for (const Node& n : nodes_)
        if (n.kind == Kind::Status && n.parent == department) out.push_back(n.handle);
    return out;
}

QString TreeViewMgr::Caption() const {
    return caption_;
}

void TreeViewMgr::Select(Handle node) {
    selected_ = node;
    RefreshWidget();
}

void TreeViewMgr::SetCaption(const QString& caption) {
    caption_ = caption;
    // Emits even when the caption is unchanged.
    emit CaptionChanged(caption);
}

void TreeViewMgr::RefreshWidget() {
    // Coalesced: a rebuild adds hundreds of nodes; the widget is redrawn once they are in.
    if (syncing_) return;
    syncing_ = true;
    // Queued, so SyncWidget reads nodes_ and selected_ as they stand when it runs and shows every
    // change made before then in one pass.
    QMetaObject::invokeMethod(this, &TreeViewMgr::SyncWidget, Qt::QueuedConnection);
}

void TreeViewMgr::SyncWidget() {
    syncing_ = false;
    const std::vector<Node>& nodes = nodes_;
    const Handle selected = selected_;
    QTreeWidget* tree = widget_;
    if (!tree) return;
    // Blocking signals keeps clear and setCurrentItem from firing currentItemChanged back into
    // selected_.
    const QSignalBlocker quiet(tree);
    tree->clear();
    std::vector<std::pair<Handle, QTreeWidgetItem*>> items;
    QTreeWidgetItem* current = nullptr;
    for (const Node& n : nodes) {
        QTreeWidgetItem* item = nullptr;
        if (n.kind == Kind::Status) {
            // A status item looks for its parent among the items already made. Departments precede
            // their statuses in nodes_, and a status whose parent has no item is skipped.
            const auto parent = std::find_if(items.begin(), items.end(), [&](auto& p) { return p.first == n.parent; });
            if (parent == items.end()) continue;
            item = new QTreeWidgetItem(parent->second);
        } else {
            item = new QTreeWidgetItem(tree);
        }
        item->setData(0, kHandleRole, n.handle);
        item->setText(0, LabelOf(n.handle));
        item->setIcon(0, dvx::IconOf(kImageList[IconIndexOf(n.handle)]));
        items.emplace_back(n.handle, item);
        if (n.handle == selected) current = item;
    }
    // Expands every department so all statuses show.
    tree->expandAll();
    if (current) {
        tree->setCurrentItem(current);
        tree->scrollToItem(current);
    }
}

}  // namespace DorvexMobile
