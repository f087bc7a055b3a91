#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace DorvexMobile {

// What the size line says of a path: empty for an empty path, "<invalid file name>" when nothing
// is there, "<error>" when it cannot be opened, else "Size: N bytes" with KB, MB or GB.
QString AttachmentSizeLine(const QString& path);

// "Attach File": the path of one file to send with the reply. A file that exists locks the box
// and offers "Detach" instead of "Browse...". A change by the user marks the Reply page modified.
class AttachFileSection : public QWidget {
    Q_OBJECT
public:
    AttachFileSection(QWidget* page, QWidget* parent = nullptr);

    QLineEdit* FileBox() const { return box_; }
    QLabel* SizeLine() const { return size_; }
    QPushButton* BrowseKey() const { return browse_; }
    QPushButton* DetachKey() const { return detach_; }

    // Fills the box from the database, not as an edit.
    void Fill(const QString& path);
    // The path the reply may store: empty, or an existing file; nothing otherwise.
    std::optional<QString> AcceptedPath() const;
    // The file chooser, titled "Attach File".
    void Browse();

private:
    void Refresh();

    QWidget* page_;
    QLineEdit* box_;
    QLabel* size_;
    QPushButton* browse_;
    QPushButton* detach_;
};

}  // namespace DorvexMobile
