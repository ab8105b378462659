#include "ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// The shared palette: the wood of the program picture, its cream and its dark brown, and one red.
const QColor woodLight(0xd9, 0x9a, 0x4e);
const QColor woodDark(0x8b, 0x55, 0x26);
const QColor woodEdge(0x6b, 0x3e, 0x19);
const QColor cream(0xf8, 0xe9, 0xcc);
const QColor creamShade(0xe6, 0xc9, 0x96);
const QColor darkBrown(0x3b, 0x24, 0x12);
const QColor recordRed(0xe0, 0x2d, 0x24);

// Icons are drawn on a 64-unit grid scaled to the size asked for, so every size has the same shape;
// below this many pixels the fine strokes and the small parts are left out.
constexpr int detailedFrom = 32;

// A painter on a transparent square image, scaled to the 64-unit grid.
struct Canvas {
    explicit Canvas(int size) : image(size, size, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::transparent);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
    }
    // The unit position nearest to a centre whose line of the given width falls on whole pixels, so
    // that thin lines stay sharp at small sizes.
    double snapped(double centre, double width) const {
        const double unitsPerPixel = 64.0 / image.width();
        const double pixels = std::max(1.0, std::round(width / unitsPerPixel));
        const double start =
            std::round((centre - pixels * unitsPerPixel / 2) / unitsPerPixel) * unitsPerPixel;
        return start + pixels * unitsPerPixel / 2;
    }
    // A width of at least one pixel, in units.
    double atLeastOnePixel(double width) const {
        const double unitsPerPixel = 64.0 / image.width();
        return std::max(1.0, std::round(width / unitsPerPixel)) * unitsPerPixel;
    }
    bool detailed() const { return image.width() >= detailedFrom; }

    QImage image;
    QPainter painter;
};

// The rounded square both icons stand on, with a margin of whole pixels, as the menu themes expect.
void drawTile(Canvas &canvas) {
    QPainter &painter = canvas.painter;
    const int size = canvas.image.width();
    const double margin = std::max(1.0, std::round(size / 32.0)) * 64.0 / size;
    const QRectF tile(margin, margin, 64 - 2 * margin, 64 - 2 * margin);

    QLinearGradient wood(0, margin, 0, 64 - margin);
    wood.setColorAt(0, woodLight);
    wood.setColorAt(1, woodDark);
    painter.setPen(canvas.detailed() ? QPen(woodEdge, 1.0) : Qt::NoPen);
    painter.setBrush(wood);
    const QRectF outline = canvas.detailed() ? tile.adjusted(0.5, 0.5, -0.5, -0.5) : tile;
    painter.drawRoundedRect(outline, 12, 12);

    if (canvas.detailed()) {
        // A soft light along the upper edge gives the tile some depth at large sizes.
        QLinearGradient shine(0, margin, 0, 32);
        shine.setColorAt(0, QColor(255, 255, 255, 70));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shine);
        painter.drawRoundedRect(outline.adjusted(1, 1, -1, -32 + margin), 11, 11);
    }
}

// A guitar pick: a rounded triangle, wide at the top, pointing down.
QPainterPath pickOutline() {
    QPainterPath pick;
    pick.moveTo(32, 57);
    pick.cubicTo(26, 57, 9, 38, 9, 24);
    pick.cubicTo(9, 11, 20, 7, 32, 7);
    pick.cubicTo(44, 7, 55, 11, 55, 24);
    pick.cubicTo(55, 38, 38, 57, 32, 57);
    pick.closeSubpath();
    return pick;
}

// An eighth note, its head at the given centre, the stem rising on the right.
void drawNote(Canvas &canvas, QPointF head) {
    QPainter &painter = canvas.painter;
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkBrown);
    painter.save();
    painter.translate(head);
    painter.rotate(-22);
    painter.drawEllipse(QPointF(0, 0), 5.2, 3.8);
    painter.restore();

    const double stemWidth = canvas.atLeastOnePixel(2.2);
    const double stemX = canvas.snapped(head.x() + 5.2, stemWidth) - stemWidth / 2;
    painter.drawRect(QRectF(stemX, head.y() - 22, stemWidth, 21));
    QPainterPath flag;
    flag.moveTo(stemX + stemWidth, head.y() - 22);
    flag.cubicTo(stemX + stemWidth + 1, head.y() - 15, stemX + 12, head.y() - 14, stemX + 8, head.y() - 4);
    flag.cubicTo(stemX + 8, head.y() - 10, stemX + 4, head.y() - 12.5, stemX + stemWidth, head.y() - 13);
    flag.closeSubpath();
    painter.drawPath(flag);
}

} // namespace

QImage tabvoraIcon(int size) {
    Canvas canvas(size);
    QPainter &painter = canvas.painter;
    drawTile(canvas);

    const QPainterPath pick = pickOutline();
    QLinearGradient pickShade(0, 8, 0, 57);
    pickShade.setColorAt(0, cream);
    pickShade.setColorAt(1, creamShade);
    painter.setPen(canvas.detailed() ? QPen(darkBrown, 1.2) : Qt::NoPen);
    painter.setBrush(pickShade);
    painter.drawPath(pick);

    // Tablature: six strings where there is room for them, fewer as the icon gets smaller.
    painter.save();
    painter.setClipPath(pick);
    const double lineWidth = canvas.atLeastOnePixel(canvas.detailed() ? 1.3 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkBrown);
    const QList<double> strings = size >= 48   ? QList<double>{17, 22, 27, 32, 37, 42}
                                  : size >= 32 ? QList<double>{18, 26, 34, 42}
                                               : QList<double>{18, 29, 40};
    for (double y : strings) {
        const double centre = canvas.snapped(y, lineWidth);
        painter.drawRect(QRectF(0, centre - lineWidth / 2, 64, lineWidth));
    }
    painter.restore();

    if (canvas.detailed())
        drawNote(canvas, QPointF(28, 39));
    painter.end();
    return canvas.image;
}

QImage virecoIcon(int size) {
    Canvas canvas(size);
    QPainter &painter = canvas.painter;
    drawTile(canvas);

    const QPen outline = canvas.detailed() ? QPen(darkBrown, 1.2) : QPen(Qt::NoPen);
    QLinearGradient bodyShade(0, 22, 0, 52);
    bodyShade.setColorAt(0, cream);
    bodyShade.setColorAt(1, creamShade);

    // The lens hood to the right, then the body over its narrow end.
    QPainterPath hood;
    hood.moveTo(40, 33);
    hood.lineTo(56, 25);
    hood.lineTo(56, 49);
    hood.lineTo(40, 41);
    hood.closeSubpath();
    painter.setPen(outline);
    painter.setBrush(bodyShade);
    painter.drawPath(hood);
    painter.drawRoundedRect(QRectF(8, 23, 36, 28), 5, 5);

    // The lens: a dark ring around glass with a glint.
    const QPointF lensCentre(26, 37);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkBrown);
    painter.drawEllipse(lensCentre, 10.5, 10.5);
    QRadialGradient glass(lensCentre + QPointF(-2.5, -2.5), 9);
    glass.setColorAt(0, QColor(0x6a, 0x78, 0x86));
    glass.setColorAt(1, QColor(0x1a, 0x22, 0x2b));
    painter.setBrush(glass);
    painter.drawEllipse(lensCentre, canvas.detailed() ? 7.5 : 6.5, canvas.detailed() ? 7.5 : 6.5);
    if (canvas.detailed()) {
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(lensCentre + QPointF(-3, -3), 2.2, 2.2);
    }

    // The record dot, ringed in cream so it stands clear of the wood; at the smallest sizes a thin
    // ring would only turn it pink, so it is drawn larger and plain there.
    const QPointF dot(49.5, 14.5);
    if (canvas.detailed()) {
        painter.setBrush(cream);
        painter.drawEllipse(dot, 8, 8);
        QRadialGradient red(dot + QPointF(-2, -2), 7);
        red.setColorAt(0, recordRed.lighter(125));
        red.setColorAt(1, recordRed.darker(115));
        painter.setBrush(red);
        painter.drawEllipse(dot, 6, 6);
        painter.setBrush(QColor(255, 255, 255, 110));
        painter.drawEllipse(dot + QPointF(-2.2, -2.2), 1.8, 1.8);
    } else {
        painter.setBrush(recordRed);
        painter.drawEllipse(dot, 7.5, 7.5);
    }
    painter.end();
    return canvas.image;
}

QIcon programIcon(const QString &themeName, QImage (*draw)(int size)) {
    QIcon drawn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(QPixmap::fromImage(draw(size)));
    return QIcon::fromTheme(themeName, drawn);
}
