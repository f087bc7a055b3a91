#pragma once
#include <QListWidget>
#include <string>
#include <vector>

#include "app/TicketContents.h"
#include "widgets/MsgRoute.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// The menu of a downloaded attachment and its commands.
namespace AttachmentMenu {
inline constexpr int Menu = 188;
inline constexpr int OpenAttachment = 40078;
inline constexpr int OpenFolder = 40079;
}  // namespace AttachmentMenu

// The ticket's downloaded attachments, under its posts: a row each with the file's name, its size
// and whether it passed its checksum. Enter, a double tap (or click) or "Open Attachment" opens a
// file with the desktop's program for its kind; "Open Folder" opens the ticket's folder. A file
// that failed its checksum is opened only when the user says so; one that has gone since it was
// listed is said to be gone.
class AttachmentList : public QListWidget {
    Q_OBJECT
public:
    AttachmentList(dvx::Host& host, QWidget* parent = nullptr);

    // Lists the files of the ticket's folder; hidden when there are none.
    void Load(const TicketRecord& ticket);
    int Count() const { return static_cast<int>(files_.size()); }
    // Rows shown without scrolling, at most.
    int PreferredHeight() const;

    // What a row shows, and what a reader hears of it.
    static QString RowText(const DownloadedAttachment& file, AttachmentState state);

    // The menu of a row (null for none); its command runs with RunCommand.
    dvx::AutoMenuPtr BuildMenu(int row) const;
    void RunCommand(int row, int command);
    // Opens the row's file after looking at it again; false when it was not opened.
    bool OpenAttachment(int row);
    bool OpenFolder();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // A long press or a right click at a point of the viewport: the menu of the row there.
    void OpenMenuAt(const QPoint& at, const QPoint& global);
    void OpenMenu(int row, const QPoint& global);
    void ShowState(int row, AttachmentState state);
    // Hands the path to the desktop; says so when nothing took it.
    bool Open(const QString& path, const QString& what);

    dvx::Host& host_;
    std::vector<DownloadedAttachment> files_;
    std::string folder_;
};

}  // namespace DorvexMobile
