#include "widgets/Icons.h"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QtGlobal>

// The icons live in a resource of the static library; a static library's resources must be
// registered by hand before first use.
static void RegisterIcons() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(dorvex);
        return true;
    }();
    (void)registered;
}

namespace dvx {

QPixmap IconPixmap(int resource, int size, qreal ratio) {
    RegisterIcons();
    if (ratio <= 0) ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Device pixels from the nearest drawing at or above them, so 200 % is drawn, not enlarged.
    const int pixels = qRound(size * ratio);
    const int drawn = pixels > 32 ? 64 : pixels > 16 ? 32 : 16;
    const QString key = QStringLiteral(":/icons/%1-%2.png").arg(resource).arg(drawn);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(key);
        QPixmapCache::insert(key, pixmap);
    }
    if (!pixmap.isNull() && pixmap.width() != pixels)
        pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(static_cast<qreal>(pixels) / size);
    return pixmap;
}

QIcon IconOf(int resource) {
    RegisterIcons();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1-16.png").arg(resource), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1-32.png").arg(resource), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/%1-64.png").arg(resource), QSize(64, 64));
    return icon;
}

QIcon ProgramIcon() {
    RegisterIcons();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/dorvexmobile-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace dvx
