#pragma once
#include <QDialog>
#include <QIcon>
#include <QTreeWidget>
#include <set>

#include "widgets/MsgRoute.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SoftKeyBar;

// Mount points under /media and /run/media, where removable media appear, in a mount table in
// the format of /proc/self/mounts.
std::set<QString> RemovableMounts(const QByteArray& mountTable);
// Those of this system.
std::set<QString> RemovableMediaMounts();

// "Choose Folder": the folders of the file system as a tree from the root. A folder's
// sub-folders are listed when it is first expanded: listing a whole file system at once would
// take minutes. The result is the chosen folder's whole path.
class FolderChooser : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Choose Folder";

    // Opens with the folder startAt (or the nearest folder above it that exists) shown and
    // selected. removable names the folders that get the card icon.
    FolderChooser(QWidget* owner, dvx::Host& host, const QString& startAt,
                  std::set<QString> removable = RemovableMediaMounts());

    // Runs a command: 1 OK, 2 Cancel. False for any other.
    bool Dispatch(int command);

    // The chosen path; empty until OK was pressed with a folder selected.
    const QString& Result() const { return result_; }
    QTreeWidget* Tree() const { return tree_; }
    SoftKeyBar* Keys() const { return keys_; }

    // Lists and expands the folders down to path; the deepest node found, or null.
    QTreeWidgetItem* Reveal(const QString& path);
    // "/" followed by the names of the nodes from the top down, separated by "/".
    static QString PathOf(const QTreeWidgetItem* node);
    // Whether a node's sub-folders have been listed.
    static bool IsListed(const QTreeWidgetItem* node);

private:
    void List(QTreeWidgetItem* node);
    QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& name);
    void OnOk(int);
    void OnCancel(int);

    static const dvx::MsgRoute<FolderChooser> kCommandRoutes[];

    dvx::Host& host_;
    std::set<QString> removable_;
    QIcon folderIcon_;
    QIcon cardIcon_;
    QTreeWidget* tree_;
    SoftKeyBar* keys_;
    QString result_;
};

}  // namespace DorvexMobile
