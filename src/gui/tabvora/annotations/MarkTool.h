#pragma once

#include <QRgb>
#include <QString>

// What the pointer does in the marking mode. Widths are the line's width on the screen as the
// picture is shown when the mark is made; the mark keeps it in picture pixels.
struct MarkTool {
    enum class Kind { Pen, Highlighter, Eraser, Text, Stamp };
    Kind kind = Kind::Pen;
    QRgb colour = 0xff000000;
    float screenWidth = 3;
    QString stamp = QStringLiteral("1"); // the fingering a stamp sets
};

// The highlighter: wide, and laid on translucent by the painter, so that the notes show through.
inline constexpr QRgb highlighterColour = 0xffffd800;
inline constexpr float highlighterScreenWidth = 18;
// Texts and stamps: their height on the screen as they are made.
inline constexpr float textScreenHeight = 22;
inline constexpr float stampScreenHeight = 26;
// The eraser's tip, on the screen.
inline constexpr float eraserScreenRadius = 6;
