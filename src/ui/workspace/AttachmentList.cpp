/*
 * Lists a ticket's downloaded attachments and opens them or their folder through the desktop. Load
 * fills files_ and folder_ and shows one row per file, marked by the checksum result stored with
 * it. Opening a file checks it again first (CurrentState) and redraws its row, so a file deleted
 * since loading shows up as missing. Enter, a double click, the context menu (mouse, Menu key or
 * long press) and RunCommand all end in OpenAttachment or OpenFolder; failures are reported
 * through host_.
 */
#include "workspace/AttachmentList.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QUrl>
#include <algorithm>

#include "core/Host.h"
#include "widgets/LongPress.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {

// Attachment names, paths and the folder are held as UTF-8 std::string.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// At most this many rows make up the preferred height; longer lists scroll.
constexpr int kRowsInView = 4;

}  // namespace

AttachmentList::AttachmentList(dvx::Host& host, QWidget* parent) : QListWidget(parent), host_(host) {
    setObjectName(QStringLiteral("attachments"));
    setAccessibleName(QStringLiteral("Attachments"));
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    // Lets the viewport receive tap-and-hold gestures, which viewportEvent turns into the context
    // menu.
    viewport()->grabGesture(Qt::TapAndHoldGesture);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenAttachment(row(item)); });
    // Hidden until Load finds at least one file.
    hide();
}

QString AttachmentList::RowText(const DownloadedAttachment& file, AttachmentState state) {
    const QString size =
        QLocale().formattedDataSize(static_cast<qint64>(file.size), 1, QLocale::DataSizeTraditionalFormat);
    // Missing is never stored; it comes only from a fresh check when a file is opened.
    const char* verdict = state == AttachmentState::Missing   ? "missing"
                          : state == AttachmentState::Damaged ? "checksum failed"
                                                              : "checksum passed";
    return QStringLiteral("%1 - %2; %3").arg(Q(file.name), size, QString::fromLatin1(verdict));
}

void AttachmentList::Load(const TicketRecord& ticket) {
    // Rows and files_ are rebuilt together, so row i always describes files_[i].
    clear();
    files_ = DownloadedAttachments(ticket);
    folder_ = DownloadFolder(ticket);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        addItem(QString());
        // The row gets an empty text first; ShowState then sets both its text and its icon.
        ShowState(static_cast<int>(i), files_[i].damaged ? AttachmentState::Damaged : AttachmentState::Passed);
    }
    if (!files_.empty()) setCurrentRow(0);
    setVisible(!files_.empty());
}

void AttachmentList::ShowState(int row, AttachmentState state) {
    QListWidgetItem* line = item(row);
    // A row outside the list is ignored.
    if (!line) return;
    line->setText(RowText(files_[static_cast<std::size_t>(row)], state));
    const QStyle::StandardPixmap icon = state == AttachmentState::Passed ? QStyle::SP_FileIcon
                                        : state == AttachmentState::Damaged ? QStyle::SP_MessageBoxWarning
                                                                            : QStyle::SP_MessageBoxCritical;
    line->setIcon(style()->standardIcon(icon));
}

int AttachmentList::PreferredHeight() const {
    // Example: ten files with rows 20 pixels high and a 1-pixel frame give 4*20+2 = 82; an empty
    // list still reserves one row.
    const int rows = std::clamp(Count(), 1, kRowsInView);
    // The font height is a floor, for when the first row cannot be measured.
    const int row = std::max(sizeHintForRow(0), fontMetrics().height());
    return rows * row + 2 * frameWidth();
}

bool AttachmentList::OpenAttachment(int row) {
    if (row < 0 || row >= Count()) return false;
    const DownloadedAttachment& file = files_[static_cast<std::size_t>(row)];
    // Looks at the file on disk again instead of trusting the state from Load.
    const AttachmentState state = CurrentState(file);
    ShowState(row, state);
    if (state == AttachmentState::Missing) {
        dvx::ShowAlert(host_, ToString(QStringLiteral("The file '%1' is inaccessible. It may have been moved or is "
                                                      "corrupted.")
                                           .arg(Q(file.path))));
        return false;
    }
    // A damaged file opens only on an explicit Yes; No or closing the box stops here.
    if (state == AttachmentState::Damaged &&
        host_.ShowMessage(u"Question",
                          ToString(QStringLiteral("The contents of file '%1' were corrupted in transfer; MD5 "
                                                  "checksum failed!\n\nWould you like to open it anyway?")
                                       .arg(Q(file.name))),
                          dvx::MessageButtons::YesNo, dvx::MessageIcon::Exclamation) != dvx::MessageAnswer::Yes) {
        return false;
    }
    return Open(Q(file.path), QStringLiteral("file"));
}

bool AttachmentList::OpenFolder() {
    // An empty folder name is treated the same as a folder that is gone.
    if (folder_.empty() || !QDir(Q(folder_)).exists()) {
        dvx::ShowAlert(host_,
                       ToString(QStringLiteral("The folder '%1' is inaccessible. It may have been moved.").arg(Q(folder_))));
        return false;
    }
    return Open(Q(folder_), QStringLiteral("folder"));
}

bool AttachmentList::Open(const QString& path, const QString& what) {
    // The path becomes a file URL, so the desktop picks the program by the file's kind.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
    dvx::ShowError(host_, ToString(QStringLiteral("No program could open the %1 '%2'.").arg(what, path)));
    return false;
}

dvx::AutoMenuPtr AttachmentList::BuildMenu(int row) const {
    // No menu is built for a row outside the list.
    if (row < 0 || row >= Count()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Example: the menu's object name is "menu188".
    menu->setObjectName(QStringLiteral("menu%1").arg(AttachmentMenu::Menu));
    menu->addAction(QStringLiteral("Open Attachment"))->setData(AttachmentMenu::OpenAttachment);
    menu->addAction(QStringLiteral("Open Folder"))->setData(AttachmentMenu::OpenFolder);
    return menu;
}

void AttachmentList::RunCommand(int row, int command) {
    // Any other command is ignored.
    if (command == AttachmentMenu::OpenAttachment) OpenAttachment(row);
    if (command == AttachmentMenu::OpenFolder) OpenFolder();
}

void AttachmentList::keyPressEvent(QKeyEvent* event) {
    // Only unmodified Return or Enter opens the file; other keys keep the list's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        OpenAttachment(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void AttachmentList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key: the current row's menu, under it.
        OpenMenu(currentRow(), viewport()->mapToGlobal(visualItemRect(currentItem()).bottomLeft()));
        return;
    }
    // Events of the viewport arrive here in its own coordinates.
    OpenMenuAt(event->pos(), event->globalPos());
}

bool AttachmentList::viewportEvent(QEvent* event) {
    if (const std::optional<QPoint> global = LongPressEnd(event)) {
        // A finished long press is consumed here, so the list does not also treat it as a click.
        OpenMenuAt(viewport()->mapFromGlobal(*global), *global);
        return true;
    }
    return QListWidget::viewportEvent(event);
}

void AttachmentList::OpenMenuAt(const QPoint& at, const QPoint& global) {
    // The row under the finger or pointer; none below the last row.
    QListWidgetItem* under = itemAt(at);
    if (!under) return;
    // The row under the pointer becomes current first, so the list shows which row the menu is
    // for.
    setCurrentItem(under);
    OpenMenu(row(under), global);
}

void AttachmentList::OpenMenu(int row, const QPoint& global) {
    dvx::AutoMenuPtr menu = BuildMenu(row);
    if (!menu) return;
    // A dismissed menu returns no action and runs nothing; the chosen action's data is the command
    // number set in BuildMenu.
    if (QAction* chosen = menu->exec(global)) RunCommand(row, chosen->data().toInt());
}

}  // namespace DorvexMobile
