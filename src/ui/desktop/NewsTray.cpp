/*
 * Keeps the tray icon's counts and draws them. SetCounts stores the numbers and redraws only on a
 * change, and SetShown creates or destroys the QSystemTrayIcon. Update pushes Icon and ToolTip
 * onto the icon only while it exists, so counts set while hidden are drawn as soon as it is shown.
 */
#include "desktop/NewsTray.h"

#include <QPainter>

#include "widgets/Icons.h"

namespace DorvexMobile {
namespace {

QString Counted(int count, const char* one, const char* many) {
    // Only exactly one takes the singular text; zero reads "0 tickets with new activity".
    return count == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(count);
}

}  // namespace

NewsTray::NewsTray(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    sync_ = menu_->addAction(QStringLiteral("Sync"));
    open_ = menu_->addAction(QStringLiteral("Open"));
    connect(sync_, &QAction::triggered, this, &NewsTray::SyncRequested);
    connect(open_, &QAction::triggered, this, &NewsTray::OpenRequested);
}

NewsTray::~NewsTray() = default;

void NewsTray::SetCounts(int fresh, int waiting) {
    if (fresh == fresh_ && waiting == waiting_) return;
    fresh_ = fresh;
    waiting_ = waiting;
    Update();
}

void NewsTray::SetShown(bool shown) {
    // Hiding destroys the icon outright; the menu stays owned by menu_ and is handed to each new
    // icon.
    if (shown == IsShown()) return;
    if (!shown) {
        icon_.reset();
        return;
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit OpenRequested();
    });
    // Drawn before show, so the icon never appears without its image.
    Update();
    icon_->show();
}

QString NewsTray::ToolTip() const {
    return QStringLiteral("DorvexMobile\n") +
           Counted(fresh_, "1 ticket with new activity", "%1 tickets with new activity") + QLatin1Char('\n') +
           Counted(waiting_, "1 change waiting to be sent", "%1 changes waiting to be sent");
}

QIcon NewsTray::Icon() const {
    if (fresh_ == 0) return dvx::ProgramIcon();
    // The count in a disc at the top right, large enough to read at the tray's size.
    QPixmap pixmap = dvx::ProgramIcon().pixmap(64, 64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 38-pixel disc from x 26 to the 64-pixel icon's right edge, touching its top.
    const QRectF disc(26, 0, 38, 38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc6, 0x28, 0x28));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setBold(true);
    // Above 99 the text is "99+" in a smaller font, so three characters fit the disc.
    font.setPixelSize(fresh_ > 99 ? 16 : 24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, fresh_ > 99 ? QStringLiteral("99+") : QString::number(fresh_));
    return QIcon(pixmap);
}

void NewsTray::Update() {
    if (!icon_) return;
    icon_->setIcon(Icon());
    icon_->setToolTip(ToolTip());
}

}  // namespace DorvexMobile
