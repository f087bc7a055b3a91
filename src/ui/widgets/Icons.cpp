#include "widgets/Icons.h"

#include <QPixmapCache>

namespace dvx {

QPixmap IconPixmap(int resource, int size) {
    const int drawn = size > 16 ? 32 : 16;
    const QString key = QStringLiteral(":/icons/%1-%2.png").arg(resource).arg(drawn);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(key);
        QPixmapCache::insert(key, pixmap);
    }
    if (!pixmap.isNull() && pixmap.width() != size)
        return pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QIcon IconOf(int resource) {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1-16.png").arg(resource), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1-32.png").arg(resource), QSize(32, 32));
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/dorvexmobile-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace dvx
