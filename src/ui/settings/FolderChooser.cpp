/*
 * Browses the file system as a tree of folders and returns the chosen one as an absolute path.
 * List reads a folder's sub-folders when its node is first expanded and marks it, so each folder
 * is read at most once. Reveal walks a start path level by level, listing as it goes. Mount points
 * under /media/ or /run/media/, from /proc/self/mounts and passed in as removable, get the card
 * icon. OK and Cancel reach OnOk and OnCancel through kCommandRoutes.
 */
#include "settings/FolderChooser.h"

#include <QFile>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/AutoWaitCursor.h"
#include "core/Host.h"
#include "settings/FolderIcons.h"
#include "settings/SettingsIds.h"
#include "widgets/DialogPlace.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/ListView.h"

namespace DorvexMobile {

using namespace SettingsIds;

namespace {

// Set on column 0 once a node's sub-folders were read; a node without it is unread, not empty.
constexpr int kListedRole = Qt::UserRole;

// The mount table writes blanks, tabs, new lines and backslashes in a path as octal escapes.
QString MountPoint(const QByteArray& field) {
    QByteArray path;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Example: "/media/my\040card" becomes "/media/my card". A backslash not followed by three
        // octal digits is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray octal = field.mid(i + 1, 3);
            bool ok = false;
            const int value = octal.toInt(&ok, 8);
            if (ok && octal.size() == 3) {
                path += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return QFile::decodeName(path);
}

std::vector<QString> SubFolders(const QString& folder) {
    namespace fs = std::filesystem;
    std::vector<QString> names;
    std::error_code error;
    // A folder that cannot be read, for lack of permission or any other error, yields no names; an
    // error midway keeps the names found so far.
    fs::directory_iterator entries(fs::path(QFile::encodeName(folder).toStdString()),
                                   fs::directory_options::skip_permission_denied, error);
    if (error) return names;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code statusError;
        // A link to a folder is a folder to the user.
        if (fs::is_directory(it->status(statusError)) && !statusError)
            names.push_back(QFile::decodeName(QByteArray::fromStdString(it->path().filename().string())));
    }
    // Case-insensitive order, with case-sensitive order breaking ties: "apple", "Banana",
    // "banana".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

}  // namespace

std::set<QString> RemovableMounts(const QByteArray& mountTable) {
    std::set<QString> mounts;
    for (const QByteArray& line : mountTable.split('\n')) {
        // Fields are blank-separated, which is why blanks inside a mount point arrive escaped; the
        // second field is the mount point.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        const QString point = MountPoint(fields[1]);
        // Only paths below these folders count; "/media" itself lacks the trailing slash and is
        // left out.
        if (point.startsWith(QStringLiteral("/media/")) || point.startsWith(QStringLiteral("/run/media/")))
            mounts.insert(point);
    }
    return mounts;
}

std::set<QString> RemovableMediaMounts() {
    QFile table(QStringLiteral("/proc/self/mounts"));
    // With the table unreadable, no folder gets the card icon.
    if (!table.open(QIODevice::ReadOnly)) return {};
    return RemovableMounts(table.readAll());
}

const dvx::MsgRoute<FolderChooser> FolderChooser::kCommandRoutes[] = {
    {Command::Ok, &FolderChooser::OnOk},
    {Command::Cancel, &FolderChooser::OnCancel},
};

FolderChooser::FolderChooser(QWidget* owner, dvx::Host& host, const QString& startAt, std::set<QString> removable)
    : QDialog(owner), host_(host), removable_(std::move(removable)), folderIcon_(FolderIcon()), cardIcon_(CardIcon()) {
    setObjectName(IdName(Resource::FolderChooser));
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(IdName(Control::FolderTree));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    const int icon = dvx::IsHighResolutionScreen() ? 32 : 16;
    tree_->setIconSize(QSize(icon, icon));
    layout->addWidget(tree_, 1);
    keys_ = new SoftKeyBar(Resource::ChooserMenuBar, this);
    keys_->AddKey(QStringLiteral("OK"), Command::Ok);
    keys_->AddKey(QStringLiteral("Cancel"), Command::Cancel);
    keys_->SetDefaultKey(Command::Ok);
    layout->addWidget(keys_);
    connect(keys_, &SoftKeyBar::Command, this, [this](int command) { Dispatch(command); });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { List(node); });

    PlaceOverOwner(*this, owner);
    List(nullptr);
    // A start path not found in full selects its deepest existing folder; an empty or wholly
    // unmatched path selects nothing.
    if (QTreeWidgetItem* start = Reveal(startAt)) {
        tree_->setCurrentItem(start);
        tree_->scrollToItem(start, QAbstractItemView::PositionAtCenter);
    }
}

bool FolderChooser::Dispatch(int command) { return dvx::Route(*this, kCommandRoutes, command); }

QString FolderChooser::PathOf(const QTreeWidgetItem* node) {
    QStringList names;
    // Names are gathered from the node up to the top, then joined with a leading slash: a
    // top-level item gives "/home", its child "/home/user".
    for (; node; node = node->parent()) names.prepend(node->text(0));
    return QStringLiteral("/") + names.join(QLatin1Char('/'));
}

bool FolderChooser::IsListed(const QTreeWidgetItem* node) { return node && node->data(0, kListedRole).toBool(); }

void FolderChooser::List(QTreeWidgetItem* node) {
    // The root is listed only while the tree is empty, and a listed node is never read again.
    if (node ? IsListed(node) : tree_->topLevelItemCount() > 0) return;
    dvx::AutoWaitCursor wait(host_);
    const QString folder = node ? PathOf(node) : QStringLiteral("/");
    for (const QString& name : SubFolders(folder)) {
        auto* child = new QTreeWidgetItem(QStringList(name));
        // The root's folder is already "/", so no second slash: "/" + "home", but "/home" + "/" +
        // "user".
        const QString path = node ? folder + QLatin1Char('/') + name : folder + name;
        child->setIcon(0, removable_.count(path) ? cardIcon_ : folderIcon_);
        // Whether it has sub-folders is found out when it is opened.
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        if (node)
            node->addChild(child);
        else
            tree_->addTopLevelItem(child);
    }
    if (node) {
        node->setData(0, kListedRole, true);
        // Now that its children are known, an empty folder loses its arrow.
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

QTreeWidgetItem* FolderChooser::Child(QTreeWidgetItem* node, const QString& name) {
    const int count = node ? node->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = node ? node->child(i) : tree_->topLevelItem(i);
        if (child->text(0) == name) return child;
    }
    return nullptr;
}

QTreeWidgetItem* FolderChooser::Reveal(const QString& path) {
    QTreeWidgetItem* node = nullptr;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        List(node);
        QTreeWidgetItem* child = Child(node, name);
        if (!child) break;
        // Expanding fires itemExpanded, whose List call returns at once because this node was just
        // listed.
        if (node) node->setExpanded(true);
        node = child;
    }
    // The last node found is expanded too, so the chosen folder opens on its contents.
    if (node) node->setExpanded(true);
    return node;
}

void FolderChooser::OnOk(int) {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty())
        dvx::ShowAlert(host_, u"No item is currently selected.");
    else
        result_ = PathOf(selected.constFirst());
    accept();
}

void FolderChooser::OnCancel(int) {
    // Cleared so that a cancelled dialog reports no folder.
    result_.clear();
    reject();
}

}  // namespace DorvexMobile
