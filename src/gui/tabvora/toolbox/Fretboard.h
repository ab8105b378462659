#pragma once

#include <QWidget>

#include <array>
#include <optional>

// A place on the fretboard: the string, counted from the low E (0) to the high e (5) as in the
// chord data, and the fret, 0 being the open string.
struct FretPosition {
    int string = 0;
    int fret = 0;

    bool operator==(const FretPosition &) const = default;
};

// A guitar neck in standard tuning, drawn as a player reads a tab: the high e at the top, the open
// strings left of the nut, frets 1 to 15 to the right, narrowing towards the body. A press on a
// string at a fret plucks it; dragging across the strings with the button held plucks every string
// crossed, as a strum. The last place plucked carries a dot until the next.
class Fretboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int strings = 6;
    static constexpr int frets = 15;

    explicit Fretboard(QWidget *parent = nullptr);

    // The area of the board that plays the string at the fret (fret 0: left of the nut).
    QRect cellRect(int string, int fret) const;
    // The place under a point, none off the board.
    std::optional<FretPosition> positionAt(QPointF point) const;
    // The MIDI note the place sounds in standard tuning.
    static int midiNote(FretPosition position);

    std::optional<FretPosition> marked() const { return marked_; }
    void setMarked(std::optional<FretPosition> position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void plucked(FretPosition position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where everything lies at the current size.
    struct Geometry {
        std::array<double, frets + 2> edges{}; // left edge of each fret's cell, then the board's end
        double top = 0;
        double rowHeight = 0;
        double labelRight = 0; // the open-note names end here
    };
    Geometry geometry() const;
    static int rowOf(int string) { return strings - 1 - string; }
    void pluck(FretPosition position);

    std::optional<FretPosition> marked_;
    // The string last plucked while the button has been held down, -1 when it is up.
    int strumString_ = -1;
};
