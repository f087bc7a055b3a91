// Draws the program's icons into PNG files. Run by hand when an icon changes; the PNG files are
// what the program ships:  DrawIcons <resources/icons>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;  // draws into a 32 x 32 design grid

void Save(const QString& dir, const QString& name, int size, const Draw& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    p.end();
    const QString path = QString("%1/%2-%3.png").arg(dir, name).arg(size);
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A ticket: a card with a folded corner and two text lines.
void Ticket(QPainter& p, QColor edge, QColor face) {
    QPainterPath card;
    card.moveTo(6, 3);
    card.lineTo(21, 3);
    card.lineTo(27, 9);
    card.lineTo(27, 29);
    card.lineTo(6, 29);
    card.closeSubpath();
    p.setPen(QPen(edge, 2));
    p.setBrush(face);
    p.drawPath(card);
    p.setBrush(edge.lighter(150));
    p.drawPolygon(QPolygonF({QPointF(21, 3), QPointF(21, 9), QPointF(27, 9)}));
    p.setPen(QPen(edge, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 14), QPointF(23, 14));
    p.drawLine(QPointF(10, 19), QPointF(23, 19));
    p.drawLine(QPointF(10, 24), QPointF(18, 24));
}

void Badge(QPainter& p, QColor colour) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(colour);
    p.drawEllipse(QPointF(23, 23), 8, 8);
}

void PlainTicket(QPainter& p) { Ticket(p, QColor(40, 96, 160), QColor(240, 247, 255)); }

void DeletionMark(QPainter& p) {
    Ticket(p, QColor(120, 120, 128), QColor(236, 236, 238));
    Badge(p, QColor(210, 32, 39));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(26.5, 26.5));
    p.drawLine(QPointF(26.5, 19.5), QPointF(19.5, 26.5));
}

void AttachmentsWanted(QPainter& p) {
    Ticket(p, QColor(40, 96, 160), QColor(240, 247, 255));
    Badge(p, QColor(34, 150, 11));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(23, 18.5), QPointF(23, 27));
    p.drawPolyline(QPolygonF({QPointF(19.5, 23.5), QPointF(23, 27), QPointF(26.5, 23.5)}));
}

void Folder(QPainter& p, QColor edge, QColor face) {
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 27);
    back.lineTo(3, 27);
    back.closeSubpath();
    p.setPen(QPen(edge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(face.darker(110));
    p.drawPath(back);
    p.setBrush(face);
    p.drawRect(QRectF(3, 14, 26, 13));
}

void Star(QPainter& p, QPointF centre, double r) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double radius = (i % 2) ? r * 0.45 : r;
        star << QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    p.setPen(QPen(QColor(160, 110, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 200, 20));
    p.drawPolygon(star);
}

void Department(QPainter& p) { Folder(p, QColor(150, 105, 20), QColor(250, 211, 110)); }
void NewDepartment(QPainter& p) {
    Department(p);
    Star(p, QPointF(24, 9), 8);
}

void Status(QPainter& p) {
    // A tag with a hole: one state of a ticket.
    QPainterPath tag;
    tag.moveTo(4, 6);
    tag.lineTo(17, 6);
    tag.lineTo(28, 17);
    tag.lineTo(17, 28);
    tag.lineTo(4, 17);
    tag.closeSubpath();
    p.setPen(QPen(QColor(30, 110, 60), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(150, 220, 170));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 12), 2.5, 2.5);
}
void NewStatus(QPainter& p) {
    Status(p);
    Star(p, QPointF(24, 8), 7.5);
}

void ProgramIcon(QPainter& p) {
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, QColor(64, 140, 220));
    g.setColorAt(1, QColor(24, 78, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.save();
    p.translate(3, 3);
    p.scale(26.0 / 32, 26.0 / 32);
    Ticket(p, QColor(24, 78, 150), Qt::white);
    p.restore();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(34, 173, 11));
    p.drawEllipse(QPointF(24, 24), 6, 6);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(21, 24), QPointF(23.3, 26.3), QPointF(27, 21.5)}));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: DrawIcons DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char* name;
        Draw draw;
    } icons[] = {
        {"203", DeletionMark}, {"204", AttachmentsWanted}, {"205", PlainTicket},
        {"206", NewDepartment}, {"207", Department}, {"208", Status}, {"209", NewStatus},
    };
    // 64 is the 32-pixel icon at 200 %: rows and tree stay sharp on a high-density screen.
    for (const auto& icon : icons)
        for (int size : {16, 32, 64}) Save(dir, icon.name, size, icon.draw);
    // Every size of the desktop's icon theme (hicolor), so no menu or dock scales a picture.
    for (int size : {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512})
        Save(dir, "dorvexmobile", size, ProgramIcon);
    return 0;
}
