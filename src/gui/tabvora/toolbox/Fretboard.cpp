/*
 * Draws a six-string neck with its frets, inlays, open-note names and fret numbers, and turns
 * presses and drags on it into plucked positions. geometry works out every cell's edges and the
 * row height from the widget's size each time, and painting, cellRect and positionAt all share it,
 * so they agree at any size. A press plucks the cell under the pointer; a move with the button
 * held plucks every string between the last one plucked and the one now under the pointer, and the
 * release ends the strum. Each pluck marks its place, repaints and emits plucked.
 */
#include "Fretboard.h"

#include "ChordData.h"
#include "TuningNote.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The open strings get a cell a little narrower than the first fret.
constexpr double openWeight = 0.9;
// Each fret is this much narrower than the one before: half the taper of a real neck, so that the
// high frets stay wide enough to hit.
const double taper = std::exp2(-1.0 / 24.0);
// Rows stop growing at this height, and the board is centred vertically in any spare room.
constexpr double maxRowHeight = 44;

// Fixed colours for the wood, headstock, frets, nut, inlays, wound and plain strings and the mark;
// only the note and number text follows the palette.
const QColor woodColour(0x4a, 0x2f, 0x21);
const QColor headColour(0x2b, 0x24, 0x20);
const QColor fretColour(0xc8, 0xc8, 0xcc);
const QColor nutColour(0xf2, 0xe8, 0xd0);
const QColor inlayColour(0xe8, 0xe2, 0xd0);
const QColor woundColour(0xc9, 0xa2, 0x5c);
const QColor plainColour(0xe4, 0xe4, 0xea);
const QColor markColour(0xe0, 0x6c, 0x1f);

// Fret 0 up to frets inclusive are valid, that is 16 cells per string.
bool validPlace(int string, int fret) {
    return string >= 0 && string < Fretboard::strings && fret >= 0 && fret <= Fretboard::frets;
}

} // namespace

Fretboard::Fretboard(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("吉他指板"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

// The open string's note from standardTuning plus one semitone per fret; the position is not
// checked, so it must be a valid one.
int Fretboard::midiNote(FretPosition position) {
    return standardTuning[static_cast<std::size_t>(position.string)] + position.fret;
}

void Fretboard::setMarked(std::optional<FretPosition> position) {
    marked_ = position;
    update();
}

QSize Fretboard::sizeHint() const {
    return {580, 260};
}

QSize Fretboard::minimumSizeHint() const {
    return {400, 150};
}

// The cells' widths are weights on one unit: 0.9 for the open strings, then taper to the power
// fret - 1 for each fret, so fret 1 weighs 1 and fret 13 weighs taper to the power 12, that is
// half; the unit is the board's width divided by their sum, so the edges end exactly at right.
Fretboard::Geometry Fretboard::geometry() const {
    const QFontMetricsF metrics(font());
    Geometry g;
    g.labelRight = 6 + metrics.horizontalAdvance(QStringLiteral("E4"));
    const double left = g.labelRight + 8;
    // Kept at least one pixel right of left so a very narrow widget never gives a zero or negative
    // unit.
    const double right = std::max(left + 1, width() - 10.0);
    double total = openWeight;
    for (int fret = 1; fret <= frets; ++fret)
        total += std::pow(taper, fret - 1);
    const double unit = (right - left) / total;
    g.edges[0] = left;
    g.edges[1] = left + openWeight * unit;
    for (int fret = 1; fret <= frets; ++fret)
        g.edges[static_cast<std::size_t>(fret + 1)] =
            g.edges[static_cast<std::size_t>(fret)] + std::pow(taper, fret - 1) * unit;

    // The fret numbers go under the board; the board sits in the middle of what is left.
    const double numbers = metrics.height() + 6;
    // At least one pixel per row, so rowHeight never reaches zero, which positionAt divides by.
    const double room = std::max(strings * 1.0, height() - 8.0 - numbers);
    g.rowHeight = std::min(maxRowHeight, room / strings);
    // With a widget 400 high and 22 pixels of numbers, room is 370 and rows are capped at 44, so
    // the board starts at 4 + (370 - 264) / 2 = 57.
    g.top = 4 + (room - g.rowHeight * strings) / 2;
    return g;
}

QRect Fretboard::cellRect(int string, int fret) const {
    // A place off the board gives an empty rectangle.
    if (!validPlace(string, fret))
        return {};
    const Geometry g = geometry();
    const double left = g.edges[static_cast<std::size_t>(fret)];
    const double right = g.edges[static_cast<std::size_t>(fret + 1)];
    return QRectF(left, g.top + rowOf(string) * g.rowHeight, right - left, g.rowHeight).toRect();
}

std::optional<FretPosition> Fretboard::positionAt(QPointF point) const {
    const Geometry g = geometry();
    // Points above the board, left of the open cells or at or past the last edge miss; the lower
    // bound is checked after the row is computed.
    if (point.y() < g.top || point.x() < g.edges.front() || point.x() >= g.edges.back())
        return std::nullopt;
    const int row = static_cast<int>((point.y() - g.top) / g.rowHeight);
    if (row >= strings)
        return std::nullopt;
    // upper_bound finds the first edge right of the point, so the cell is the one before it; the
    // checks above keep the result within 0 to frets.
    const auto next = std::upper_bound(g.edges.begin(), g.edges.end(), point.x());
    const int fret = static_cast<int>(next - g.edges.begin()) - 1;
    // Row 0 is the top row, the high e, so rows count down from string 5.
    return FretPosition{strings - 1 - row, fret};
}

void Fretboard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry();
    const double bottom = g.top + strings * g.rowHeight;
    const double nut = g.edges[1];
    const double end = g.edges.back();
    auto centreOf = [&g](int fret) {
        return (g.edges[static_cast<std::size_t>(fret)] + g.edges[static_cast<std::size_t>(fret + 1)]) / 2;
    };
    auto stringY = [&g](int string) { return g.top + (rowOf(string) + 0.5) * g.rowHeight; };

    // The open-string cells are painted as the headstock, the rest as wood.
    painter.fillRect(QRectF(g.edges.front(), g.top, nut - g.edges.front(), bottom - g.top), headColour);
    painter.fillRect(QRectF(nut, g.top, end - nut, bottom - g.top), woodColour);

    // Inlays between the strings: one in the middle, two at the octave.
    const double inlay = std::min(g.rowHeight, g.edges[frets + 1] - g.edges[frets]) * 0.18;
    // Each dot is sized from the narrowest cell, the last fret's, so it fits inside every cell; a
    // y of three rows down puts a single dot between the third and fourth strings.
    painter.setPen(Qt::NoPen);
    painter.setBrush(inlayColour);
    for (int fret : {3, 5, 7, 9, 15})
        painter.drawEllipse(QPointF(centreOf(fret), g.top + 3 * g.rowHeight), inlay, inlay);
    // The octave's two dots lie two and four rows down, a string pair above and below the middle
    // one.
    for (int between : {2, 4})
        painter.drawEllipse(QPointF(centreOf(12), g.top + between * g.rowHeight), inlay, inlay);

    // Each fret wire is drawn at the right edge of its cell, and the nut, drawn after them, covers
    // the edge between the open cells and fret 1.
    painter.setPen(QPen(fretColour, 2));
    for (int fret = 1; fret <= frets; ++fret) {
        const double x = g.edges[static_cast<std::size_t>(fret + 1)];
        painter.drawLine(QPointF(x, g.top), QPointF(x, bottom));
    }
    painter.setPen(QPen(nutColour, 5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(nut, g.top), QPointF(nut, bottom));

    // Strings thinning from the low E, the three low ones wound; the open note's name beside each.
    const QColor text = palette().color(QPalette::WindowText);
    for (int string = 0; string < strings; ++string) {
        const double y = stringY(string);
        // The pen thins from 3.2 pixels for the low E to 0.95 for the high e, and strings 0 to 2
        // get the wound colour.
        painter.setPen(
            QPen(string < 3 ? woundColour : plainColour, 3.2 - 0.45 * string, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(g.edges.front(), y), QPointF(end, y));
        painter.setPen(text);
        painter.drawText(QRectF(0, y - g.rowHeight / 2, g.labelRight, g.rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, noteName(midiNote({string, 0})));
    }

    const QFontMetricsF metrics(font());
    // Numbers start at 0, under the open cells.
    for (int fret = 0; fret <= frets; ++fret) {
        const double left = g.edges[static_cast<std::size_t>(fret)];
        const double width = g.edges[static_cast<std::size_t>(fret + 1)] - left;
        painter.drawText(QRectF(left, bottom + 3, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(fret));
    }

    // The mark's size is taken from its own cell, so a dot on a high fret is smaller than one near
    // the nut.
    if (marked_) {
        const double width = g.edges[static_cast<std::size_t>(marked_->fret + 1)] -
                             g.edges[static_cast<std::size_t>(marked_->fret)];
        const double radius = std::min(g.rowHeight, width) * 0.42;
        const QPointF centre(centreOf(marked_->fret), stringY(marked_->string));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(markColour);
        painter.drawEllipse(centre, radius, radius);
        QFont small = font();
        small.setPixelSize(std::max(6, static_cast<int>(radius * 0.8)));
        small.setBold(true);
        painter.setFont(small);
        painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                         Qt::AlignCenter, noteName(midiNote(*marked_)));
    }
}

// strumString_ is updated first, so a drag continues from the string just plucked.
void Fretboard::pluck(FretPosition position) {
    strumString_ = position.string;
    setMarked(position);
    emit plucked(position);
}

void Fretboard::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press off the board plucks nothing and leaves strumString_ at -1, which the next move onto
    // the board takes as the strum's start.
    if (const std::optional<FretPosition> position = positionAt(event->position()))
        pluck(*position);
    event->accept();
}

void Fretboard::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const std::optional<FretPosition> position = positionAt(event->position());
    // Moving along the same string, even onto another fret, plucks nothing more.
    if (!position || position->string == strumString_)
        return;
    if (strumString_ < 0) {
        // The press landed off the board: the strum starts where the pointer comes onto it.
        pluck(*position);
        return;
    }
    // A quick drag may skip rows between two moves; every string crossed still sounds, in order.
    const int step = position->string > strumString_ ? 1 : -1;
    // Each crossed string is plucked at the fret now under the pointer: from string 1 to 4 plucks
    // strings 2, 3 and 4 in that order, and the loop stops once the target string has been
    // plucked.
    for (int string = strumString_ + step; string != position->string + step; string += step)
        pluck({string, position->fret});
}

// Only the left button ends a strum, matching the button the moves follow.
void Fretboard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        strumString_ = -1;
    QWidget::mouseReleaseEvent(event);
}
