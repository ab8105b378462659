#pragma once

#include <QSize>

// One enlarging step: height and width × 5 / 4, the fraction cut off.
QSize enlargedSize(QSize size);
// One shrinking step: × 4 / 5.
QSize shrunkSize(QSize size);

// Whether the next step may go on. Enlarging stops once the picture is wider than 4000 pixels,
// shrinking once it is narrower than 40; a step the other way, or showing a picture at its own
// size, makes it available again, so the user can always zoom back.
class ZoomLimits {
public:
    static constexpr int widest = 4000;
    static constexpr int narrowest = 40;

    bool canEnlarge() const { return canEnlarge_; }
    bool canShrink() const { return canShrink_; }
    void enlarged(int newWidth);
    void shrunk(int newWidth);
    void reset();

private:
    bool canEnlarge_ = true;
    bool canShrink_ = true;
};

// The picture area's scroll line: a tenth of nine tenths of its visible height, each rounded down.
int pictureLineStep(int visibleHeight);
