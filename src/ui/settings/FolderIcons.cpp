/*
 * Draws the folder chooser's icons with QPainter at run time rather than loading images. Each
 * drawing function paints into a 32 by 32 design grid, Drawn scales that grid onto a transparent
 * pixmap of the wanted size, and Icon renders one drawing for the normal state and one for the
 * selected state at 16 and 32 pixels. The folder icon pairs a closed folder with an open one, so a
 * selected row shows open; the card icon uses one drawing for both states.
 */
#include "settings/FolderIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace DorvexMobile {
namespace {

using Draw = std::function<void(QPainter&)>;  // draws into a 32 x 32 design grid

// The painter's scale maps the grid onto the pixmap: at size 16 the factor is 0.5, so the grid
// point (29, 27) lands at (14.5, 13.5), and antialiasing softens the half-pixel edges this gives.
QPixmap Drawn(int size, const Draw& draw) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    return pixmap;
}

QIcon Icon(const Draw& normal, const Draw& selected) {
    QIcon icon;
    // Both sizes go into one QIcon, and Qt picks among them by the size the view asks for.
    for (int size : {16, 32}) {
        icon.addPixmap(Drawn(size, normal), QIcon::Normal);
        icon.addPixmap(Drawn(size, selected), QIcon::Selected);
    }
    return icon;
}

const QColor kFolderEdge(150, 105, 20);
const QColor kFolderFace(250, 211, 110);

// The back of a folder with its tab.
void FolderBack(QPainter& p) {
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 27);
    back.lineTo(3, 27);
    back.closeSubpath();
    p.setPen(QPen(kFolderEdge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The back is drawn a shade darker than the face so the front drawn over it stays visible.
    p.setBrush(kFolderFace.darker(110));
    p.drawPath(back);
}

void ClosedFolder(QPainter& p) {
    FolderBack(p);
    p.setBrush(kFolderFace);
    // The front covers the back from y 14 down, leaving the tab and a strip of the back showing
    // above it; the pen is still the edge pen FolderBack set.
    p.drawRect(QRectF(3, 14, 26, 13));
}

void OpenFolder(QPainter& p) {
    FolderBack(p);
    // The front leans forward to show the folder open.
    p.setBrush(kFolderFace.lighter(108));
    // The top edge runs from x 7 to 31 while the bottom runs from 3 to 27, a shift of 4 that makes
    // the lean; 31 still fits inside the 32 grid.
    p.drawPolygon(QPolygonF({QPointF(7, 15), QPointF(31, 15), QPointF(27, 27), QPointF(3, 27)}));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(10, 13), QPointF(25, 13));
}

void Card(QPainter& p) {
    QPainterPath card;
    card.moveTo(7, 3);
    card.lineTo(21, 3);
    card.lineTo(27, 9);
    card.lineTo(27, 29);
    card.lineTo(7, 29);
    card.closeSubpath();
    p.setPen(QPen(QColor(40, 60, 90), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(70, 110, 170));
    p.drawPath(card);
    // Contacts along the top and a label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 80));
    // Four contacts, 2 wide at x 10, 13, 16 and 19, each with a gap of 1.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(10 + 3 * i, 5, 2, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10, 16, 14, 9));
}

}  // namespace

QIcon FolderIcon() { return Icon(ClosedFolder, OpenFolder); }

QIcon CardIcon() { return Icon(Card, Card); }

}  // namespace DorvexMobile
