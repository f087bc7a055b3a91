/*
 * Holds the Info page's look: the large-screen test, the user's display font, the colours and
 * sizes of the post list and of the section stacks, and the pictures drawn for the list. The note
 * and billing icons are painted on a 16-unit grid scaled to the requested size. The creator badges
 * are coloured pills whose width fits their text. InfoPageListStyle puts these together, picking
 * larger icons and stronger tints when the screen is large.
 */
#include "workspace/InfoStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "core/Settings.h"
#include "widgets/Text.h"

namespace DorvexMobile {

bool IsLargeScreen(const QSize& screen) {
    // Either orientation counts: 480 by 640 is large, as is 640 by 480, but 640 by 400 is not.
    return (screen.width() >= 640 && screen.height() >= 480) || (screen.width() >= 480 && screen.height() >= 640);
}

bool IsLargeScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is small.
    return screen && IsLargeScreen(screen->size());
}

QFont DisplayFont() {
    QFont font = QApplication::font();
    dvx::String face;
    // The face is taken only when the setting is read and is not empty. A size of 0 keeps the
    // system font's size.
    if (dvx::Settings::ReadFontFace(face) && !face.IsEmpty()) font.setFamily(ToQString(face));
    if (const std::uint32_t size = dvx::Settings::ReadFontSize(); size != 0) font.setPointSize(static_cast<int>(size));
    font.setBold(false);
    font.setItalic(false);
    return font;
}

QPixmap NoteIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // u is one sixteenth of the side, so the same coordinates serve the 16 and 32 px icons.
    const qreal u = size / 16.0;
    // A yellow sheet with a folded corner and three lines of writing.
    QPainterPath sheet;
    // The outline cuts the top-right corner from (11, 1) to (14, 4), which draws the fold.
    sheet.moveTo(2 * u, 1 * u);
    sheet.lineTo(11 * u, 1 * u);
    sheet.lineTo(14 * u, 4 * u);
    sheet.lineTo(14 * u, 15 * u);
    sheet.lineTo(2 * u, 15 * u);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(160, 120, 20), u));
    p.setBrush(QColor(255, 226, 110));
    p.drawPath(sheet);
    p.setPen(QPen(QColor(120, 90, 20), u));
    // The three lines run across x 4 to 12, at y 6, 9 and 12.
    for (int line = 0; line < 3; ++line) p.drawLine(QPointF(4 * u, (6 + 3 * line) * u), QPointF(12 * u, (6 + 3 * line) * u));
    return pixmap;
}

QPixmap BillingIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    // A clock face: time worked.
    p.setPen(QPen(QColor(120, 40, 120), 1.2 * u));
    p.setBrush(QColor(250, 235, 250));
    p.drawEllipse(QRectF(1.5 * u, 1.5 * u, 13 * u, 13 * u));
    // The two hands start at the centre (8, 8): one points straight up and the other to the lower
    // right.
    p.drawLine(QPointF(8 * u, 8 * u), QPointF(8 * u, 4 * u));
    p.drawLine(QPointF(8 * u, 8 * u), QPointF(11 * u, 9.5 * u));
    return pixmap;
}

QPixmap CreatorBadge(int creator) {
    static const struct {
        const char* text;
        QColor colour;
    } kBadges[] = {{"STAFF", QColor(46, 125, 50)},
                   {"USER", QColor(21, 101, 192)},
                   {"THIRD PARTY", QColor(239, 108, 0)},
                   {"RECIPIENT", QColor(106, 27, 154)}};
    // A creator outside 0 to 3 gets an empty pixmap.
    if (creator < 0 || creator > 3) return QPixmap();
    const int height = 18;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    const QString text = QString::fromLatin1(kBadges[creator].text);
    // The width is the text's advance plus 10, which leaves 5 px on each side.
    const int width = QFontMetrics(font).horizontalAdvance(text) + 10;
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadges[creator].colour);
    // The pill is inset by half a pixel at the sides and by 1.5 px at the top and bottom, inside
    // the 18 px height.
    p.drawRoundedRect(QRectF(0.5, 1.5, width - 1, height - 3), 4, 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    return pixmap;
}

PostListStyle InfoPageListStyle(bool large, const QFont& displayFont) {
    PostListStyle s;
    s.normal = displayFont;
    s.normal.setBold(false);
    s.header = displayFont;
    // pointSize() is -1 for a font sized in pixels, so 9 is used instead. The header is about 15%
    // larger, rounded down: 10 gives 10 + 1 = 11, and 6 gives 6 + 0 = 6.
    const int size = displayFont.pointSize() > 0 ? displayFont.pointSize() : 9;
    s.header.setPointSize(size + static_cast<int>(0.15 * size));
    s.header.setBold(true);
    s.margin = 4;
    s.iconSize = large ? 32 : 16;
    s.noteBack = large ? QColor(255, 240, 226) : QColor(255, 246, 237);
    s.noteText = Qt::black;
    s.noteBottom = QColor(192, 192, 192);
    s.noteSeparator = large ? QColor(253, 215, 176) : QColor(255, 229, 202);
    s.postBack = Qt::white;
    s.postText = Qt::black;
    s.postBottom = QColor(192, 192, 192);
    s.postSeparator = QColor(222, 234, 244);
    s.billingBack = large ? QColor(255, 226, 255) : QColor(255, 240, 255);
    s.billingText = Qt::black;
    s.billingBottom = QColor(192, 192, 192);
    s.billingSeparator = large ? QColor(255, 188, 255) : QColor(255, 200, 255);
    s.noteIcon = NoteIcon(s.iconSize);
    s.billingIcon = BillingIcon(s.iconSize);
    // Fills the badge slot for each creator value 0 to 3, the same range CreatorBadge accepts.
    for (int creator = 0; creator < 4; ++creator) s.badges[static_cast<std::size_t>(creator)] = CreatorBadge(creator);
    return s;
}

PageSelectorStyle InfoPageSelectorStyle() { return PageSelectorStyle(); }

DialogListStyle SectionStackStyle(bool large, const QFont& displayFont) {
    DialogListStyle s;
    s.titleFont = displayFont;
    s.titleFont.setBold(true);
    s.bodyGap = 8;
    s.separatorWidth = 1;
    s.separator = QColor(198, 198, 204);
    s.boxSize = large ? 18 : 13;
    s.signLength = large ? 10 : 5;
    s.boxBorderWidth = large ? 2 : 1;
    s.boxMargin = 4;
    s.alternateBackground = QColor(240, 240, 240);
    s.gradientTop = QColor(165, 198, 255);
    s.boxFill = s.focusedBoxFill = Qt::white;
    s.focusedTitle = Qt::white;
    s.boxBorder = QColor(127, 127, 127);
    s.focusedBoxBorder = Qt::black;
    // Each section title is two lines of the font tall.
    s.headerHeightOf = [](const QFontMetrics& metrics) { return 2 * metrics.lineSpacing(); };
    return s;
}

}  // namespace DorvexMobile
